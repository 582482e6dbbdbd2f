#pragma once

// The application: starts the platform, owns the forms, runs the event loop until the main form
// is closed. The program is given no command line, and passes none on to the platform.

#include "Component.h"

class TForm;

class TApplication : public TComponent {
public:
    TApplication();
    ~TApplication() override;

    // Starts the platform, unless a test has already done so.
    void Initialize();

    // Creates a form of class T owned by the application, loads its layout, assigns Reference,
    // then raises the form's OnCreate. The first form created is the main form. When the layout
    // cannot be read the form is freed, Reference is left alone and the error propagates.
    template <class T>
    void CreateForm(T*& Reference) {
        auto form = std::make_unique<T>(this);
        form->LoadLayout();
        Reference = form.get();
        AdoptForm(std::move(form));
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
    void AdoptForm(std::unique_ptr<TForm> Form);

    TForm* mainForm_ = nullptr;
    bool ownsPlatform_ = false;
    bool running_ = false;
};

extern TApplication* const Application;
