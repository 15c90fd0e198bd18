#include "common/ResultCode.h"

#include <gtest/gtest.h>

namespace Quve {
namespace {

TEST(ResultCode, HexCodeSpellsTheCodeAsTheDocumentationDoes) {
    EXPECT_EQ(HexCode(ResultCodeFromBits(0x887A0005u)), "0x887A0005");
    EXPECT_EQ(HexCode(ResultCodeFromBits(0x80070005u)), "0x80070005");
    EXPECT_EQ(HexCode(ResultOk), "0x00000000");
    EXPECT_EQ(HexCode(ResultCodeFromBits(0x0000ABCDu)), "0x0000ABCD");
    EXPECT_TRUE(IsFailure(ResultCodeFromBits(0x88890004u)));
    EXPECT_FALSE(IsFailure(ResultOk));
    EXPECT_FALSE(IsFailure(1)); // S_FALSE is a success
}

TEST(ResultCode, AFailureNoteLogsEachRunOfTheSameCodeOnce) {
    FailureNote note;
    const ResultCode lost = ResultCodeFromBits(0x887A0026u);
    const ResultCode denied = ResultCodeFromBits(0x80070005u);
    testing::internal::CaptureStderr();
    EXPECT_TRUE(note.Note("Duplication refused", lost));
    EXPECT_FALSE(note.Note("Duplication refused", lost));
    EXPECT_TRUE(note.Note("Duplication refused", denied));
    EXPECT_FALSE(note.Note("Duplication refused", denied));
    note.Clear();
    EXPECT_TRUE(note.Note("Duplication refused", denied));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[Quve] Duplication refused (0x887A0026).\n"
                                                      "[Quve] Duplication refused (0x80070005).\n"
                                                      "[Quve] Duplication refused (0x80070005).\n");
}

} // namespace
} // namespace Quve
