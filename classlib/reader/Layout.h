#pragma once

// Reads a layout description into a form: which objects it has, of which class, and their
// properties.
//
//   object Form1: TForm1
//     Caption = 'A window'
//     Font.Height = -11
//     object Label1: TLabel
//       Left = 24
//       Font.Style = []
//       OnClick = Label1Click
//     end
//   end
//
// The root object is the form itself, of the class it names; every object inside it is created
// by class name through a class registry, in file order, stored in the form's published field
// of the same name, and given its properties; an event property binds the form's published
// handler of that name. Nothing reaches a handler until the form is whole. Every problem stops
// the reading with an ELayoutError; the caller then frees the form, so a form is either whole
// or gone.

#include "ClassRegistry.h"
#include "Exception.h"

#include <string>

class TForm;

// A layout that cannot be read: names the resource, the line and the offending word. Line is 0
// for a problem with the resource as a whole, such as one that does not exist.
class ELayoutError : public Exception {
public:
    ELayoutError(const std::string& Resource, int Line, const std::string& Word,
                 const std::string& Problem);
    const std::string& Resource() const { return resource_; }
    int Line() const { return line_; }
    const std::string& Word() const { return word_; }

private:
    std::string resource_;
    int line_;
    std::string word_;
};

// Reads Text, the layout description called Resource, into Form, making its objects through
// Classes.
void ReadLayout(TForm& Form, const TClassRegistry& Classes, const std::string& Resource,
                const std::string& Text);

// Reads the form's own layout description, its LayoutResource (a file, or a resource compiled
// into the program), into it.
void LoadLayout(TForm& Form, const TClassRegistry& Classes);
