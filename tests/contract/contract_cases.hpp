#pragma once

// The table of the backend contract's cases (contract_cases.cpp) as a parameterised GoogleTest
// suite. Each backend's test program instantiates it once under the backend's name:
//   INSTANTIATE_TEST_SUITE_P(Gtk, Contract, ::testing::ValuesIn(contract_cases()), case_name);

#include <gtest/gtest.h>
#include <iosfwd>
#include <string>
#include <vector>

namespace dorvex::runtime::contract {

class BackendDriver;

struct ContractCase {
    const char* name;
    void (*run)(BackendDriver&);
};

[[nodiscard]] std::vector<ContractCase> contract_cases();
// Names a case in GoogleTest's output by its name rather than its bytes.
void PrintTo(const ContractCase& contract_case, std::ostream* out);
[[nodiscard]] std::string case_name(const ::testing::TestParamInfo<ContractCase>& param);

// Each case gets a fresh driver from make_driver().
class Contract : public ::testing::TestWithParam<ContractCase> {};

} // namespace dorvex::runtime::contract
