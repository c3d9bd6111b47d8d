// The operator list's changes keep the operator at the controls the same person.
#include "OperatorType.h"

#include <gtest/gtest.h>

#include <string>

namespace {

FrameList<OperatorType> Named(std::initializer_list<const char*> names, uint16_t current) {
    FrameList<OperatorType> list;
    for (const char* name : names)
        list.AddNew().Title = UString(name);
    list.SetCurrentIndex(current);
    return list;
}

std::string Names(FrameList<OperatorType>& list) {
    std::string text;
    for (uint32_t i = 0; i < list.Count(); ++i)
        text += std::string(i ? "," : "") + list.At(i).Title.NarrowText();
    return text;
}

TEST(OperatorList, DeletingKeepsTheCurrentOperatorWhereverItMoves) {
    const struct {
        uint16_t current;
        uint32_t deleted;
        const char* left;
        uint16_t currentAfter;
        const char* currentName;
    } cases[] = {
        {2, 0, "Bo,Cy,Di", 1, "Cy"},     // one before it: it moves up and stays current
        {2, 1, "Ann,Cy,Di", 1, "Cy"},    // the one just before it
        {1, 3, "Ann,Bo,Cy", 1, "Bo"},    // one after it changes nothing
        {3, 3, "Ann,Bo,Cy", 0, "Ann"},   // the current last one: the first is current
        {1, 1, "Ann,Cy,Di", 0, "Ann"},   // the current one elsewhere: likewise
        {9, 0, "Bo,Cy,Di", 0, "Bo"},     // an index past the end meant the first, which went
        {1, 4, "Ann,Bo,Cy,Di", 1, "Bo"}, // no such row
    };
    for (const auto& c : cases) {
        FrameList<OperatorType> list = Named({"Ann", "Bo", "Cy", "Di"}, c.current);
        DeleteOperator(list, c.deleted);
        EXPECT_EQ(Names(list), c.left) << c.current << " " << c.deleted;
        EXPECT_EQ(list.CurrentIndex(), c.currentAfter) << c.current << " " << c.deleted;
        EXPECT_STREQ(list.Current().Title.NarrowText(), c.currentName) << c.current << " " << c.deleted;
    }

    FrameList<OperatorType> one = Named({"Ann"}, 0);
    DeleteOperator(one, 0);
    EXPECT_EQ(one.Count(), 0u);
    EXPECT_EQ(one.CurrentIndex(), 0);
}

TEST(OperatorList, AddingMakesADefaultOperatorCurrent) {
    FrameList<OperatorType> list = Named({"Ann", "Bo"}, 0);
    EXPECT_EQ(AddOperator(list), 2u);
    EXPECT_EQ(list.CurrentIndex(), 2);
    const OperatorType& added = list.Current();
    EXPECT_STREQ(added.Title.NarrowText(), "Unnamed");
    EXPECT_EQ(added.TotalTime, 0.0);
    EXPECT_EQ(added.EngagedTime, 0.0);
    EXPECT_EQ(added.ApplicationTime, 0.0);

    SetCurrentOperator(list, 1);
    EXPECT_EQ(list.CurrentIndex(), 1);
    SetCurrentOperator(list, 3);
    EXPECT_EQ(list.CurrentIndex(), 0);
}

} // namespace
