#include "framework/application.h"

namespace framework {
namespace {

std::function<void(int)>& quitHandler()
{
    static std::function<void(int)> handler;
    return handler;
}

int quitCallCount = 0;

} // namespace

Application::Application(int& argc, char** argv) : QApplication(argc, argv)
{
    // Only an explicit Quit ends the program: a main window whose close handler failed
    // stays open, and the program runs on.
    setQuitOnLastWindowClosed(false);
}

bool Application::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
        if (!Event_UnhandledException(error))
            throw;
    } catch (...) {
        const std::runtime_error unknown("unknown error");
        if (!Event_UnhandledException(unknown))
            throw;
    }
    return false;
}

void Quit(int code)
{
    ++quitCallCount;
    if (const auto& handler = quitHandler()) {
        handler(code);
        return;
    }
    QCoreApplication::exit(code);
}

int quitCalls() {
    return quitCallCount;
}

void setQuitHandlerForTests(std::function<void(int)> handler) { quitHandler() = std::move(handler); }

} // namespace framework
