// The "Circular goto" dialog offscreen against the simulated board.
#include "motion/circular_goto_dialog.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <cmath>
#include <memory>

#include "controller/board_connection.h"
#include "controller/motion_primitives.h"
#include "infra/clock.h"
#include "motion/goto_memory.h"
#include "params/params.h"
#include "tests/support/dialog_fixture.h"

namespace {

// The fixture drives the real dialog through its named widgets, and the tests judge a move by two
// things: the position readouts and the QBC_SetAxisPosCircle line in the log.
class CircularGotoDialogTest : public DialogFixture<CircularGotoDialog> {
protected:
    // The order matters. The velocity scale must be in place before a goto, TakeLog drops the
    // start-up lines so that later checks see the dialog's own, and the units are chosen before
    // Open, whose labels name them ("Radius (mm)").
    void SetUp() override {
        DialogFixture::SetUp();
        IsQBCBoardLoaded(true);  // as the main window's first tick: velocity scale 100
        TakeLog();
        g_units = DisplayUnits::Millimetre;
        Open();
    }
    static double Position(int axis) { return std::atof(FormatAxisPosition(axis).c_str()); }
};

TEST_F(CircularGotoDialogTest, OpensWithTheDefaultsAndLabelledFields) {
    EXPECT_EQ(dialog->windowTitle(), "Circular goto");
    const std::pair<const char*, const char*> fields[] = {
        {"editVelocity", "100.0"}, {"editStartAngle", "0.0"},   {"editRelAngle", "180.0"},
        {"editRadius", "10.000"},  {"editFeedDistance", "0.0"}, {"editPlanePitch", "0.0"},
        {"editPlaneYaw", "0.0"}};
    for (const auto& [name, text] : fields) EXPECT_EQ(Text(root(), name), text) << name;
    EXPECT_EQ(Find<QLineEdit>(root(), "editRadius")->accessibleName(), "Radius (mm)");
    EXPECT_TRUE(Find<QPushButton>(root(), "buttonGoto")->isDefault());
}

// The readouts trace the circle: from the start angle 0 half way round,
// X ends one diameter back, Y passes the radius on the way.
TEST_F(CircularGotoDialogTest, GotoRunsTheCircleOnTheBoard) {
    // With radius 10 and start angle 0 the centre lies at X -10, so X = 10 cos a - 10 and Y = 10
    // sin a. At 180 degrees that gives -20 and 0, with the peak of Y, 10, at 90 degrees.
    Click(root(), "buttonGoto");
    double largest_y = 0;
    // Small clock steps are needed to catch the peak of Y. A single jump of 3000 ms would show the
    // end point alone.
    for (int ms = 0; ms < 3000; ms += 20) {
        AdvanceClock(20);
        largest_y = std::max(largest_y, Position(1));
    }
    EXPECT_NEAR(Position(0), -20.0, 0.01);
    EXPECT_NEAR(Position(1), 0.0, 0.01);
    EXPECT_NEAR(largest_y, 10.0, 0.05);
    // The board takes whole counts: 10 mm at 1000 counts/mm is 10000(r), and velocity 100.0 times
    // the scale 100 is 10000(vel).
    EXPECT_TRUE(Has(TakeLog(),
                    "QBC_SetAxisPosCircle(0,10000(r),0(sa),180(ea),0(lin dist),10000(vel),"
                    "0.000000(pitch),0.000000(yaw))"));
}

// A feed distance turns the circle into a helix along the plane's normal,
// Z in the untilted plane.
TEST_F(CircularGotoDialogTest, AFeedDistanceMakesAHelix) {
    Type(root(), "editRelAngle", "360");
    Type(root(), "editFeedDistance", "5");
    Click(root(), "buttonGoto");
    double largest_y = 0;
    double z_at_largest_y = 0;  // a quarter of the way round
    for (int ms = 0; ms < 5000; ms += 10) {
        AdvanceClock(10);
        if (Position(1) > largest_y) {
            largest_y = Position(1);
            z_at_largest_y = Position(2);
        }
    }
    // A full turn brings X and Y back to 0, while Z has covered the whole feed of 5 mm.
    EXPECT_NEAR(Position(0), 0.0, 0.01);
    EXPECT_NEAR(Position(1), 0.0, 0.01);
    EXPECT_NEAR(Position(2), 5.0, 0.01);
    EXPECT_NEAR(largest_y, 10.0, 0.05);
    // Y peaks at 90 of 360 degrees, so Z should be at 5 * 90 / 360 = 1.25. The tolerance is wide
    // because Y hardly changes around its peak while Z keeps climbing.
    EXPECT_NEAR(z_at_largest_y, 1.25, 0.1);
}

TEST_F(CircularGotoDialogTest, StopEndsTheCircleWhereItIs) {
    Click(root(), "buttonGoto");
    AdvanceClock(200);
    Click(root(), "buttonStop");
    // Two seconds let the axis come to rest before its position is noted. X short of -19 shows
    // that the half circle, which ends at -20, was cut off.
    AdvanceClock(2000);
    EXPECT_GT(Position(0), -19.0);
    const double stopped = Position(0);
    AdvanceClock(1000);
    EXPECT_EQ(Position(0), stopped);
}

TEST_F(CircularGotoDialogTest, ARefusedFieldShowsItsLastGoodValueAndMovesNothing) {
    Type(root(), "editVelocity", "12.5");
    // This accepted goto makes 12.5 the last good velocity. Stop and TakeLog then clear away its
    // motion and its call line, so that the final check sees the refused goto alone.
    Click(root(), "buttonGoto");
    Click(root(), "buttonStop");
    TakeLog();
    Type(root(), "editVelocity", "nan");
    Type(root(), "editRadius", "1e12");
    Click(root(), "buttonGoto");
    EXPECT_EQ(Text(root(), "editVelocity"), "12.5");
    EXPECT_EQ(Text(root(), "editRadius"), "10.000");
    EXPECT_TRUE(Starting(TakeLog(), "QBC_SetAxisPosCircle").empty());
}

// A typed radius is dropped on Exit: no circle is sent, and the target of the ordinary goto, set
// here to 3 mm, stays as it was.
TEST_F(CircularGotoDialogTest, ExitChangesNothingElse) {
    g_target_mm[0] = 3.0f;
    Type(root(), "editRadius", "4");
    Click(root(), "buttonExit");
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(g_target_mm[0], 3.0f);
    EXPECT_TRUE(Starting(TakeLog(), "QBC_SetAxisPosCircle").empty());
}

}  // namespace
