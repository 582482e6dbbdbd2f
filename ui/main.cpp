#include "Application.h"
#include "CommandLine.h"
#include "ComponentClasses.h"
#include "quoltera.h"

#include <iostream>

int main(int argc, char* argv[]) {
    // Before the platform starts, so that --help and --version need no display.
    if (const auto exitCode = AnswerCommandLine(argc, argv, std::cout, std::cerr)) {
        return *exitCode;
    }
    Application->Initialize();
    RegisterComponentClasses(Application->Classes());
    Application->CreateForm(Form1);
    Application->Run();
    return 0;
}
