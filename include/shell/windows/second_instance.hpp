#pragma once

#include <string>

namespace dorvex::runtime {
class App;
}

namespace dorvex::shell {

// Another start handed over: bring "main" (else "elements") to the front, with the desktop's
// activation token of that start when it came with one. Window thread. Failures are ignored; with
// neither window there is nothing to do. The handed-over arguments are not used.
void on_second_instance(runtime::App& app, const std::string& activation_token = {});

} // namespace dorvex::shell
