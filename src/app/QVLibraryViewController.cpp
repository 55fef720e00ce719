#include "app/QVLibraryViewController.h"

QVLibraryViewController::QVLibraryViewController(QObject* parent)
    : QVPlainListPageViewController(parent)
    , leftV(new kit::View)
    , rightV(new kit::View)
{
}

// Never placed, so never owned by the view tree.
QVLibraryViewController::~QVLibraryViewController()
{
    delete leftV;
    delete rightV;
}
