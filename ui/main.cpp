#include "Application.h"
#include "quoltera.h"

int main() {
    Application->Initialize();
    Application->CreateForm(Form1);
    Application->Run();
    return 0;
}
