#pragma once
// How modules reach the program's one main window without knowing its class: its geometry in
// the framework's terms (the designed content area, without the menu bar).

class MainWindowAccess {
public:
    virtual ~MainWindowAccess() = default;
    virtual int Height() const = 0;
    virtual int Width() const = 0;
    virtual int Left() const = 0;
    virtual int Top() const = 0;
    virtual void SetHeight(int height) = 0;
    virtual void SetWidth(int width) = 0;
    virtual void SetLeft(int left) = 0;
    virtual void SetTop(int top) = 0;
};

// The open main window, or null before it exists.
MainWindowAccess* currentMainWindow();
void setCurrentMainWindow(MainWindowAccess* window);
