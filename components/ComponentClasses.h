#pragma once

// Registers the two components with a registry, so that a layout description can name them:
// TThreadedTimer and TFormResizer.

class TClassRegistry;

void RegisterComponentClasses(TClassRegistry& Classes);

// One each, for a program that uses only one of them.
void RegisterThreadedTimer(TClassRegistry& Classes);
void RegisterFormResizer(TClassRegistry& Classes);
