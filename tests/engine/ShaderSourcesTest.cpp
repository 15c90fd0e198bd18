#include "engine/ShaderSources.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

namespace {

TEST(ShaderSourcesTest, EmbeddedPerimeterShaderIsTheFileInTheTree) {
    std::ifstream file(QUVE_PERIMETER_HLSL_PATH, std::ios::binary);
    ASSERT_TRUE(file) << "cannot open " << QUVE_PERIMETER_HLSL_PATH;
    const std::string onDisk((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const std::string_view embedded = Quve::PerimeterLightingHlsl();
    ASSERT_FALSE(onDisk.empty());
    EXPECT_EQ(embedded.size(), onDisk.size());
    EXPECT_EQ(embedded, onDisk);
    // Handed to the compiler as a C string too, so it must end there.
    EXPECT_EQ(embedded.data()[embedded.size()], '\0');
    EXPECT_NE(embedded.find("float4 PSMain("), std::string_view::npos);
}

} // namespace
