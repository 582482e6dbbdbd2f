#include "Application.h"
#include "ComponentClasses.h"
#include "quoltera.h"

int main() {
    Application->Initialize();
    RegisterComponentClasses(Application->Classes());
    Application->CreateForm(Form1);
    Application->Run();
    return 0;
}
