#pragma once
#include "app/QVBaseViewController.h"

#include <QString>

// The conversation screen of one toolbox entry (being written).
class QVToolboxChatViewController : public QVBaseViewController {
    Q_OBJECT
public:
    explicit QVToolboxChatViewController(QObject* parent = nullptr);

    QString toolBoxContentPrefix;
    QString toolBoxContentTips;
    QString plistName;
};
