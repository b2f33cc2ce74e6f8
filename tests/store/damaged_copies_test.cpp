// The kept-aside copies of damaged tails can be listed and removed per box.
#include <gtest/gtest.h>

#include "store_test_support.h"

using namespace storetest;
using store::Value;

namespace {

// Opens `box` over a data file with a torn last frame, so that a copy is kept aside.
void openDamaged(TestStore& t, const TempDir& dir, const std::string& box) {
    {
        TestStore w(dir.str());
        auto& b = w.store.openBox(box);
        b.addAll({Value("a"), Value("secret")});
        w.store.closeAll();
    }
    shrinkFile(dir.file(box + ".box"), 3);
    t.store.openBox(box);
}

}  // namespace

TEST(StoreDamagedCopies, ListedPerBoxAndRemovedWithoutTouchingOtherBoxes) {
    TempDir dir;
    TestStore t(dir.str());
    EXPECT_TRUE(t.store.damagedCopies("pupils").empty());
    openDamaged(t, dir, "pupils");
    openDamaged(t, dir, "pupilsextra");               // a name that starts like the first
    writeFile(dir.file("pupils.box.damagedX"), {1});  // not a copy: no "-" after "damaged"

    const auto copies = t.store.damagedCopies("Pupils");
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(fs::path(copies[0]).parent_path(), dir.path());
    EXPECT_TRUE(fs::path(copies[0]).filename().string().starts_with("pupils.box.damaged-"));
    ASSERT_EQ(t.store.damagedCopies("pupilsextra").size(), 1u);

    t.store.removeDamagedCopies("pupils");
    EXPECT_TRUE(t.store.damagedCopies("pupils").empty());
    EXPECT_FALSE(fs::exists(copies[0]));
    EXPECT_EQ(t.store.damagedCopies("pupilsextra").size(), 1u);
    EXPECT_TRUE(fs::exists(dir.file("pupils.box.damagedX")));
    // The box itself goes on.
    EXPECT_EQ(t.store.box("pupils").values(), std::vector<Value>{Value("a")});
}
