#include "mainwindow.h"

#include "framework/controls.h"
#include "startup.h"

#include <QLabel>

wMain* wMain::instance()
{
    if (auto* open = qobject_cast<wMain*>(MainWindowBase::open()))
        return open;
    auto* window = new wMain;
    window->show();
    return window;
}

wMain::wMain()
    : MainWindowBase(QSize(463, 475))
    , m_edtMessage(new framework::TextArea(content()))
    , m_lblFrom(new QLabel(content()))
    , m_lblNumChars(new QLabel(QStringLiteral("Chars:"), content()))
{
    setWindowTitle(QStringLiteral("Quindle"));
    m_edtMessage->setObjectName(QStringLiteral("edtMessage"));
    m_lblFrom->setObjectName(QStringLiteral("lblFrom"));
    m_lblNumChars->setObjectName(QStringLiteral("lblNumChars"));
}

void wMain::Event_Open() { mStartup::Initialise(); }

void wMain::Event_Activate() {}
