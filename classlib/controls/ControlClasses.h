#pragma once

// Registers the object model's classes with a registry, so that a layout description can name
// them: TControl and TForm (whose properties a form class inherits), TLabel and TSpinEdit.

class TClassRegistry;

void RegisterControlClasses(TClassRegistry& Classes);
