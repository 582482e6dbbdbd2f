// A program on the class library that ends by the way its command line names, for the tests of
// the end of a process (ApplicationTest.cpp):
//   end_program run|return|exit|exit_in_run [LAYOUT]
// run: closes its form once the event loop runs; return: returns from main without Run; exit:
// calls exit() without Run; exit_in_run: calls exit() from the event loop, as the platform does
// when the display goes away. LAYOUT replaces the form's layout, e.g. by one that cannot be read.

#include "Application.h"
#include "TestForm.h"

#include <QTimer>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    const std::string way = argc > 1 ? argv[1] : "run";
    if (argc > 2) {
        TTestForm::LayoutResource = argv[2];
    }
    TTestForm* form = nullptr;
    Application->Initialize();
    Application->CreateForm(form);
    if (way == "return") {
        return 0;
    }
    if (way == "exit") {
        std::exit(0);
    }
    if (way == "exit_in_run") {
        QTimer::singleShot(0, [] { std::exit(0); });
    } else {
        QTimer::singleShot(0, [form] { form->Close(); });
    }
    Application->Run();
    return 0;
}
