// yrtcat reads a mapped file as it reads a copy of it.
#include "mapped_projects.h"
#include "test_support.h"
#include "xml_reader.h"
#include "yrtcat_runner.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace yrt;

namespace {

class MappedLoad : public testing::Test {
  protected:
    test::TempDir dir;
};

TEST_F(MappedLoad, YrtcatListsAndExtractsAsFromACopy) {
    // While one mapped file lives, a second mapped load reads the file into
    // memory: yrtcat then takes the copying path.
    const std::string other = dir.write("other.yrt", "<project/>");
    for (const test::Case& c : test::projects()) {
        const std::string path = dir.write("p.yrt", c.bytes);
        for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
                 {path}, {"--json", path}, {path, "0"}, {"--text", path, "0"}}) {
            const test::YrtcatOutcome fromMapping = test::runYrtcat(args);
            XmlDocument holder;
            ASSERT_TRUE(loadMappedProjectFile(holder, other, "test: changed\n"));
            const test::YrtcatOutcome fromCopy = test::runYrtcat(args);
            EXPECT_EQ(fromMapping, fromCopy) << c.label << ' ' << args.front();
        }
    }
}

} // namespace
