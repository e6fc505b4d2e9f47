/*
 * Gives Module::Open three paths that cannot become modules and checks that each returns null with
 * an error naming the path and the reason.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "lattice/ModuleLoader.h"

namespace {

using ::testing::AllOf;
using ::testing::HasSubstr;

TEST(ModuleLoader, RefusesFilesThatAreNotModulesAndSaysWhatIsMissing) {
    struct Case {
        const char* path;
        std::string expected;
    };
    // The second library exports GetType, so its message must name InitDLL alone.
    const Case cases[] = {
        {HOST_LIBRARY_PATH, "does not export GetType and InitDLL"},
        {HALF_MODULE_PATH, "does not export InitDLL"},
        {"/nonexistent/Quipu" LATTICE_MODULE_SUFFIX,
         "cannot load /nonexistent/Quipu" LATTICE_MODULE_SUFFIX},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_EQ(lattice::Module::Open(c.path, error), nullptr) << c.path;
        EXPECT_THAT(error, AllOf(HasSubstr(c.path), HasSubstr(c.expected)));
    }
}

} // namespace
