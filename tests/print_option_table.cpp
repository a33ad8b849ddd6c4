// Prints the option table as the studio serves it at /api/options, for
// the page's own tests to take the very table the page gets.
#include <iostream>

#include "studio/show_json.h"

int main() {
    std::cout << OptionsToJson().dump(2) << "\n";
    return 0;
}
