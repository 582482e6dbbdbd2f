#pragma once

// The application: starts the platform, owns the forms, runs the event loop until the main form
// is closed. It is given no command line, and passes none on to the platform.
// SIGTERM, SIGINT and SIGHUP close the main form as the window manager's close does, so that the
// program ends the same orderly way, with exit code 0.
//
// It ends in one order on every path, the forms first and the platform after them: Run ends
// that way, and so does a program that ends without reaching Run. An error that escapes the
// program's main before the event loop runs (a form whose layout cannot be read) is told on
// standard error, and the process then ends that way, with exit code 1.

#include "ClassRegistry.h"
#include "Component.h"
#include "Layout.h"

#include <atomic>
#include <memory>
#include <thread>

class TForm;
class TEndSignals;

class TApplication : public TComponent {
public:
    TApplication();
    ~TApplication() override;

    // Starts the platform, with its own words in the person's language (the forms stay laid out
    // left to right), and takes over the signals that ask the process to end and the end of the
    // process itself, unless a test has already started the platform. When no display can be
    // opened it says so in one line on standard error and ends the process with exit code 1.
    void Initialize();

    // The classes a form's layout may name: the class library's own from the start; a program
    // registers those of the components it uses.
    TClassRegistry& Classes() { return classes_; }

    // Creates a form of class T owned by the application, reads its layout, assigns Reference,
    // then raises the form's OnCreate. The first form created is the main form. When the layout
    // cannot be read the form is freed, Reference is left alone and the error propagates.
    template <class T>
    void CreateForm(T*& Reference) {
        T* form = Create<T>(*this);
        try {
            LoadLayout(*form, classes_);
        } catch (...) {
            form->Free();
            throw;
        }
        Reference = form;
        FormCreated(form);
    }

    TForm* MainForm() const { return mainForm_; }

    // Shows the main form and processes events until it is closed; then frees the forms.
    void Run();

    // Ends Run's event loop.
    void Terminate();

    // Frees the forms and shuts the platform down, if Initialize started it. Run ends with it;
    // a test that made its own platform calls it before taking that down.
    void Finalize();

protected:
    // The main form being freed is no longer the main form; the main form closed ends Run.
    void ComponentFreeing(TComponent& Component) override;
    void ComponentClosed(TComponent& Component) override;

private:
    void FormCreated(TForm* Form);
    void EndRequested();
    static void EndAtExit();
    [[noreturn]] static void EndAfterUncaughtError();

    TClassRegistry classes_;
    TForm* mainForm_ = nullptr;
    struct TPlatform;
    std::unique_ptr<TPlatform> platform_; // the platform, when Initialize started it
    std::unique_ptr<TEndSignals> endSignals_;
    std::thread::id guiThread_;
    // Read by whichever thread calls exit(), while the GUI thread may be in the event loop.
    std::atomic<bool> running_ = false;
};

extern TApplication* const Application;
