#pragma once
// The smallest main window over the shared behaviours: the three controls they read, and Open
// and Activate doing nothing unless a test's window says otherwise. Only for tests that link
// kestrine_mainwindow.

#include "framework/controls.h"
#include "mainwindowbase.h"

#include <QLabel>
#include <QPushButton>

class MinimalMainWindow : public MainWindowBase {
public:
    explicit MinimalMainWindow(QSize designSize)
        : MainWindowBase(designSize)
        , m_message(new framework::TextArea(content()))
        , m_from(new QLabel(content()))
        , m_count(new QLabel(content()))
        , m_relayPath(new QLabel(content()))
        , m_send(new QPushButton(content()))
    {
    }
    framework::TextArea* edtMessage() const override { return m_message; }
    QLabel* lblFrom() const override { return m_from; }
    QLabel* lblNumChars() const override { return m_count; }
    QLabel* lblRelayPath() const override { return m_relayPath; }
    QPushButton* sendButton() const override { return m_send; }

protected:
    void Event_Open() override {}
    void Event_Activate() override {}

private:
    framework::TextArea* m_message;
    QLabel* m_from;
    QLabel* m_count;
    QLabel* m_relayPath;
    QPushButton* m_send;
};
