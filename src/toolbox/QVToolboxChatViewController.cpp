#include "toolbox/QVToolboxChatViewController.h"

QVToolboxChatViewController::QVToolboxChatViewController(QObject* parent)
    : QVBaseViewController(parent)
{
}
