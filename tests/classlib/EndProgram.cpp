// A program on the class library that ends by the way its command line names, for the tests of
// the end of a process (ApplicationTest.cpp):
//   end_program run|return|exit [LAYOUT]
// run: closes its form once the event loop runs; return: returns from main without Run; exit:
// calls exit() without Run. LAYOUT replaces the form's layout, e.g. by one that cannot be read.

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
    QTimer::singleShot(0, [form] { form->Close(); });
    Application->Run();
    return 0;
}
