/*
 * Writes receiver and NTRIP state straight into the guidance data, has the GNSS page show it, and
 * compares grid cells, labels and buttons with fixed texts. The guidance thread is not started
 * here, so the tests themselves supply the values. ShowPage fills the page as it opens; after a
 * later change the tests call UpdateStatus, whose effect depends on the page and tab in front.
 */
#include "setup/GpspageTest.h"

#include "GpsStatusText.h"
#include "GpsControls.h"

#include <QLabel>
#include <QTabWidget>

namespace {

using gps_controls::Shown;

class GpsPageStatus : public GpsPageTest {
protected:
    // Reads through the global GPSForm because Page() is not const. A cell without an item gives
    // "(none)", so it fails as a text mismatch instead of a null dereference.
    std::string Cell(int row, int column) const {
        const QTableWidgetItem* item = GPSForm->GPSGrid->item(row, column);
        return item != nullptr ? item->text().toStdString() : std::string("(none)");
    }
};

TEST_F(GpsPageStatus, TheMenuOpensTheStatusGridAndTheSetUpAndBackSaves) {
    Receiver(0).ElevationMask = 12;
    Page().ShowPage(0);
    EXPECT_TRUE(OnTop(Page().GPSGrid, Page().MenuPanel));
    ASSERT_EQ(Page().GPSGrid->rowCount(), GpsStatusText::kRows);
    ASSERT_EQ(Page().GPSGrid->columnCount(), 3);
    EXPECT_EQ(Cell(0, 1), "Vehicle GPS");
    EXPECT_EQ(Cell(0, 2), "Implement GPS (If Used)");
    EXPECT_EQ(Cell(2, 0), "Date:Time");
    EXPECT_EQ(Cell(12, 0), "WGS84 Zone");
    EXPECT_EQ(Page().GPSGrid->columnWidth(1), 320);

    Press(Page().SetupButton);
    EXPECT_TRUE(OnTop(Page().SetupPanel, Page().SetupMenu));
    EXPECT_EQ(Text(Frame(0).R_MaskCombo->currentText()), "12");
    // The 8 is only typed here; Back has to carry it to both the record and the settings file.
    Frame(0).R_MaskCombo->setEditText("8");
    Press(Page().SetupBackButton);
    EXPECT_TRUE(OnTop(Page().GPSGrid, Page().MenuPanel));
    EXPECT_EQ(Receiver(0).ElevationMask, 8);
    EXPECT_NE(Read(folder_ / "Ordanix.ini").find("\"ElevationMask\" = 8"), std::string::npos);
    Press(Page().ExitButton);
    EXPECT_FALSE(OnTop(Page().GPSGrid, Page().MenuPanel));
}

TEST_F(GpsPageStatus, TheGridShowsBothReceiversOnlyWhileItIsShown) {
    ASSERT_GE(guide.Data().Receivers.Count(), 2u);
    GPS::Receiver& vehicle = Receiver(0);
    GPS::Receiver& implement = Receiver(1);
    vehicle.Type = 5;
    vehicle.quality = 4;
    vehicle.geodetic.position.x = 8.1;
    vehicle.radios.SetCount(1);
    vehicle.radios.At(0).count = 2500;
    implement.quality = 5;
    implement.Type = 1;
    implement.ZoneCM = 3;
    implement.geodetic.position.x = 8.1;
    guide.Data().ReceiverStatusText[0] = UString("GPS Adequate");
    guide.Data().ReceiverStatusText[1] = UString("GPS COM Error");
    Page().ShowPage(0);
    EXPECT_EQ(Cell(1, 1), "GPS Adequate");
    EXPECT_EQ(Cell(1, 2), "GPS COM Error");
    EXPECT_EQ(Cell(14, 1), "(Fixed     )  4");
    EXPECT_EQ(Cell(14, 2), "(Float/HP  )  5");
    // Longitude 8.1 lies in zone 32: (8.1 + 180) / 6 is 31.35, cut to 31, plus 1.
    EXPECT_EQ(Cell(12, 1), "GPS:32 Farm:(Undefined)");
    EXPECT_EQ(Cell(12, 2), "GPS:32 Farm:(Undefined)"); // a Topcon Euro checks the farm, not its meridian
    // Row 16 follows the vehicle receiver's command set, for both columns.
    EXPECT_EQ(Cell(16, 0), "Radio Data (kb)");
    // Type 5 shows the count of 2500 in thousands; after the change to type 1 the same count is
    // shown whole, under another title.
    EXPECT_EQ(Cell(16, 1), "          2.500");
    vehicle.Type = 1;
    Page().UpdateStatus();
    EXPECT_EQ(Cell(16, 0), "Radio Good Msg");
    EXPECT_EQ(Cell(16, 1), "           2500");

    // Another page on top: the grid keeps what it showed.
    Press(Page().SetupButton);
    // The record goes from 4 to 2 under the set-up page: the grid must still say 4 after this
    // UpdateStatus, and 2 after the one that follows Back.
    vehicle.quality = 2;
    Page().UpdateStatus();
    EXPECT_EQ(Cell(14, 1), "(Fixed     )  4");
    Press(Page().SetupBackButton);
    Page().UpdateStatus();
    EXPECT_EQ(Cell(14, 1), "(DGPS/VBS  )  2");
}

TEST_F(GpsPageStatus, TheSetUpMenuShowsTheReceiverOfTheTabChosen) {
    Receiver(0).quality = 4;
    Receiver(0).sigma.x = 0.0234;
    Receiver(0).satellites.usedGps = 8;
    Receiver(1).quality = 1;
    Receiver(1).satellites.usedGps = 6;
    Receiver(1).satellites.usedGlonass = 5;
    Page().ShowPage(0);
    Press(Page().SetupButton);
    Page().UpdateStatus();
    EXPECT_EQ(Text(Page().GPSQualityLabel->text()), "4");
    EXPECT_EQ(Text(Page().GPSAccLabel->text()), "0.02");
    EXPECT_EQ(Text(Page().GPSSatsLabel->text()), "8");
    Page().SetupControl->setCurrentWidget(Page().ImplementSheet);
    Page().UpdateStatus();
    EXPECT_EQ(Text(Page().GPSQualityLabel->text()), "1");
    // The GPS and GLONASS counts joined by a colon; the vehicle receiver, given no GLONASS count,
    // showed its 8 alone.
    EXPECT_EQ(Text(Page().GPSSatsLabel->text()), "6:5");
    // The base receiver publishes no state: the labels stay.
    Page().SetupControl->setCurrentWidget(Page().TabSheet2);
    // Changed on the tab just left, so that labels still fed from the implement receiver would
    // turn to 9.
    Receiver(1).quality = 9;
    Page().UpdateStatus();
    EXPECT_EQ(Text(Page().GPSQualityLabel->text()), "1");
}

TEST_F(GpsPageStatus, TheNetworkButtonOnlyForReceiversWithARadio) {
    struct Case {
        int32_t type, mode;
        bool shown;
    };
    // The type alone does not decide: type 1 has the button in modes 1 and 3 but not in 4.
    const Case cases[] = {{0, 1, false}, {1, 1, true}, {1, 3, true},  {1, 4, false},
                          {5, 6, false}, {5, 5, false}, {8, 2, true}};
    for (const Case& c : cases) {
        Receiver(0).Type = c.type;
        Receiver(0).Mode = c.mode;
        Page().ShowPage(0);
        EXPECT_EQ(ButtonShown(Page().NetworkButton), c.shown) << c.type << "/" << c.mode;
        system.Back();
    }
}

TEST_F(GpsPageStatus, TheNtripLabelsFollowTheClient) {
    NTRIP::Client& client = guide.Data().Ntrip;
    struct Case {
        int32_t connection;
        int32_t error;
        const char* status;
        bool data;
    };
    const Case cases[] = {{2, 0, "Connected", true}, {1, 0, "Connecting", false}, {0, 3, "Invalid Server Login", false},
                          {0, 0, "Disconnected", false}};
    for (const Case& c : cases) {
        {
            // The client is its own lock; the inner scope releases it before UpdateStatus is
            // called.
            std::lock_guard<UCriticalSection> guard(client);
            client.state.ConnectionState = c.connection;
            client.state.ErrorCode = c.error;
            // The count is the same in all cases, so the data labels must hide because of the
            // connection state, not for want of bytes.
            client.state.BytesReceived = 1234567;
        }
        Page().UpdateStatus();
        EXPECT_EQ(Text(Page().NTRIP_Status_Label->text()), c.status) << c.status;
        EXPECT_EQ(Shown(Page().NTRIP_Data_Label), c.data) << c.status;
        EXPECT_EQ(Shown(Page().NTRIP_Data_LabelTitle), c.data) << c.status;
        if (c.data) EXPECT_EQ(Text(Page().NTRIP_Data_Label->text()), "1.234567 MB");
    }
}

} // namespace
