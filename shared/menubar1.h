#pragma once
#include "framework/menus.h"

// The program's one menu bar: File, Edit and Help (Quindle adds Import before Help).
class MenuBar1 : public framework::MenuBar {
    Q_OBJECT
public:
    // The one instance, built on first use by the program's menu builder.
    static MenuBar1& instance();

    void Untitled0(); // File
    void Untitled1(); // Edit
    void Untitled2(); // Help

    // The standard build: File, Edit, Help.
    static void buildStandard(MenuBar1& bar);

private:
    MenuBar1();
};
