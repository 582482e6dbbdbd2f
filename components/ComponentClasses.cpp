/*
 * Registers both components: the threaded timer, then the form resizer.
 */
#include "ComponentClasses.h"

void RegisterComponentClasses(TClassRegistry& Classes) {
    RegisterThreadedTimer(Classes);
    RegisterFormResizer(Classes);
}
