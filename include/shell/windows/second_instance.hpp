#pragma once

namespace dorvex::runtime {
class App;
}

namespace dorvex::shell {

// Another start handed over: bring "main" (else "elements") to the front. Window thread. Failures
// are ignored; with neither window there is nothing to do. The handed-over arguments are not used.
void on_second_instance(runtime::App& app);

} // namespace dorvex::shell
