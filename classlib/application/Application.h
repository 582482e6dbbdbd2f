#pragma once

// The application: starts the platform, owns the forms, runs the event loop until the main form
// is closed. The program is given no command line, and passes none on to the platform.
// SIGTERM, SIGINT and SIGHUP close the main form as the window manager's close does, so that the
// program ends the same orderly way, with exit code 0.

#include "Component.h"

#include <atomic>
#include <memory>

class TForm;
class TEndSignals;

class TApplication : public TComponent {
public:
    TApplication();
    ~TApplication() override;

    // Starts the platform and takes over the signals that ask the process to end, unless a test
    // has already started the platform.
    void Initialize();

    // Creates a form of class T owned by the application, loads its layout, assigns Reference,
    // then raises the form's OnCreate. The first form created is the main form. When the layout
    // cannot be read the form is freed, Reference is left alone and the error propagates.
    template <class T>
    void CreateForm(T*& Reference) {
        T* form = Create<T>(*this);
        try {
            form->LoadLayout();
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

    // Used by TForm's destructor.
    void FormDestroyed(TForm* Form);

private:
    void FormCreated(TForm* Form);

    void EndRequested();

    TForm* mainForm_ = nullptr;
    std::unique_ptr<TEndSignals> endSignals_;
    bool ownsPlatform_ = false;
    // Read by whichever thread calls exit(), while the GUI thread may be in the event loop.
    std::atomic<bool> running_ = false;
};

extern TApplication* const Application;
