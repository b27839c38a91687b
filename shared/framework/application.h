#pragma once
// The framework's application object: an exception that an event handler lets out ends that
// handler, reaches Event_UnhandledException, and the event loop goes on.

#include <QApplication>

#include <exception>
#include <functional>

namespace framework {

class Application : public QApplication {
    Q_OBJECT
public:
    Application(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;

protected:
    // Returns true when the error is handled; false lets it end the program.
    virtual bool Event_UnhandledException(const std::exception& error) = 0;
};

// Ends the program with code.
void Quit(int code);
// How often Quit has been called in this run.
int quitCalls();
// Tests record a quit instead of leaving every running event loop.
void setQuitHandlerForTests(std::function<void(int)> handler);

} // namespace framework
