/*
 * Draws the status strip, the alert box and the compass with immediate-mode OpenGL and the widget
 * drawing calls. Data goes one way: GUI_Header::Refresh copies a GUI_HeaderValues record,
 * formatted and translated, into the tags, bar and text panel, and their Draw methods later read
 * just those fields. Layout decides from the strip's width which of them show. The alert box
 * fetches its alert while drawing and shares one distance-warning latch with the rest of the
 * program. Images are loaded on a first draw, when a view is at hand.
 */
#include "GUI_Header.h"

#include "DistanceWarning.h"
#include "GUIDraw.h"
#include "GUIView.h"
#include "GuideEvents.h"
#include "SystemManager.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// Colours are packed with red in the lowest byte and alpha in the highest, so 0xFF0000FF is opaque
// red, not blue.
constexpr uint32_t kBlack = 0xFF000000;
constexpr uint32_t kGrey = 0xFF808080;
constexpr uint32_t kWhite = 0xFFFFFFFF;
constexpr uint32_t kRed = 0xFF0000FF;
constexpr uint32_t kGreen = 0xFF59A800; // (0, 168, 89)

// Each component must lie in 0..255, since nothing is masked and a larger one would spill into its
// neighbour. Rgba(255, 221, 0, 255) gives 0xFF00DDFF.
uint32_t Rgba(int r, int g, int b, int a) {
    return uint32_t(r) | uint32_t(g) << 8 | uint32_t(b) << 16 | uint32_t(a) << 24;
}

// The corner (x0, y0) is the lower left one. The texture's v runs from 1 there to 0 at the top,
// which puts the first image row uppermost. Under OpenGL's default mode the current colour tints
// the picture, so callers set white first.
void TexturedSquare(uint32_t texture, float x0, float y0, float x1, float y1) {
    if (texture == 0) return;
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, texture);
    glBegin(GL_QUADS);
    glTexCoord2f(0, 1);
    glVertex2f(x0, y0);
    glTexCoord2f(1, 1);
    glVertex2f(x1, y0);
    glTexCoord2f(1, 0);
    glVertex2f(x1, y1);
    glTexCoord2f(0, 0);
    glVertex2f(x0, y1);
    glEnd();
    // Texturing is switched off again so that the plain lines and boxes drawn next are not
    // textured.
    glBindTexture(GL_TEXTURE_2D, 0);
    glDisable(GL_TEXTURE_2D);
}

UString Join(UString a, const UString& b) { return a.Append(b); }

UString Quoted(const UString& name) { return Join(Join(UString("\""), name), UString("\"")); }

// The format must take exactly one double. Longer results are cut to the 63 characters that fit.
UString Printf(const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return UString(text);
}

} // namespace

// Tag

void GUI_Header_Tag::Draw(GUIView* view) {
    if (!loaded_ && view != nullptr) {
        // Set before loading, so the images are asked for once. A name changed later is not picked
        // up, and an image that fails to load is not tried again.
        loaded_ = true;
        for (Row& row : Rows) {
            if (!row.Green.IsEmpty()) row.GreenTexture = view->LoadImage(row.Green, true);
            if (!row.Red.IsEmpty()) row.RedTexture = view->LoadImage(row.Red, true);
        }
    }
    const float w = width;
    const float h = height;
    GUIDrawRoundedRectangle(0, 0, w, h, 0.125f * h, kBlack, kGrey);
    GUIBlend(true);
    GUISetColour(kWhite);
    // With at most one text the tile shows one large icon and that row. Row 0 is taken if row 1 is
    // empty, also when both are, which leaves the icon alone.
    if (Rows[0].Text.IsEmpty() || Rows[1].Text.IsEmpty()) {
        const int r = Rows[1].Text.IsEmpty() ? 0 : 1;
        uint32_t icon = 0;
        // The icon is the row's own if it has one, otherwise row 0's. In an alarm a missing red
        // icon ends at row 0's green one, so a tag needs no more than one image.
        if (Rows[r].Alarm)
            icon = Rows[r].RedTexture ? Rows[r].RedTexture : (Rows[0].RedTexture ? Rows[0].RedTexture : Rows[0].GreenTexture);
        else
            icon = Rows[r].GreenTexture ? Rows[r].GreenTexture : Rows[0].GreenTexture;
        TexturedSquare(icon, 0.05f * w, h - 0.95f * w, 0.95f * w, h - 0.05f * w);
        GUISetColour(kWhite);
        if (view != nullptr) view->DrawText(nullptr, 0.5 * w, 0, 0.35 * h, Rows[r].Text, 1, 2, 0, 0, 0.8 * w);
    } else {
        // Two receivers share the tile: row 0 has the left icon and the upper text, row 1 the
        // right icon and the lower text. A line leads from each icon down to its text, red on
        // alarm and green otherwise. In a tile of 70 by 100 the left line runs from y = 82.5 to
        // 35, the right one to 5.
        glLineWidth(2);
        for (int r = 0; r < 2; ++r) {
            GUISetColour(Rows[r].Alarm ? Rgba(196, 0, 0, 255) : Rgba(0, 128, 0, 255));
            const float x = r == 0 ? 0.07f * w : 0.93f * w;
            glBegin(GL_LINES);
            glVertex2f(x, h - 0.25f * w);
            glVertex2f(x, r == 0 ? 0.35f * h : 0.05f * h);
            glEnd();
        }
        GUISetColour(kWhite);
        const uint32_t icon0 = Rows[0].Alarm && Rows[0].RedTexture ? Rows[0].RedTexture : Rows[0].GreenTexture;
        TexturedSquare(icon0, 0.05f * w, h - 0.45f * w, 0.45f * w, h - 0.05f * w);
        uint32_t icon1 = Rows[1].Alarm ? (Rows[1].RedTexture ? Rows[1].RedTexture : Rows[0].RedTexture)
                                       : (Rows[1].GreenTexture ? Rows[1].GreenTexture : Rows[0].GreenTexture);
        // Last resort for an alarm in a tag without a red image.
        if (icon1 == 0) icon1 = Rows[0].GreenTexture;
        TexturedSquare(icon1, 0.55f * w, h - 0.45f * w, 0.95f * w, h - 0.05f * w);
        GUISetColour(kWhite);
        if (view != nullptr) {
            view->DrawText(nullptr, 0.5 * w, 0, 0.3 * h, Rows[1].Text, 1, 2, 0, 0, 0.8 * w);
            view->DrawText(nullptr, 0.5 * w, 0.32 * h, 0.3 * h, Rows[0].Text, 1, 2, 0, 0, 0.8 * w);
        }
    }
    GUIBlend(false);
}

// Bar

void GUI_Header_Bar::Draw(GUIView*) {
    const float w = width;
    const float h = height;
    GUIDrawRoundedRectangle(0, 0, w, h, 0.25f * h, kBlack, kGrey);
    // The arrow's head is 0.3 * h long, so it is drawn only when its half-width reach, 0.5 *
    // |Value| * w, exceeds that; a shorter one would have a shaft pointing backwards. At 400 by 40
    // a Value of 0.05 gives 20 against 24 and leaves just the centre mark.
    if (std::fabs(Value) * w > 0.6 * h) {
        // Written back to the member, so a later reader sees the limited value until the next
        // Refresh.
        Value = std::clamp(Value, -1.0, 1.0);
        // a is the offset of the tip from the centre, b that of the base of the head. At 400 by 40
        // with Value 0.5, a is 100 and b is 88: the shaft runs from x = 200 to 288 and the head
        // ends at 300.
        const float a = float(0.5 * Value * w);
        const float b = Value >= 0 ? a - 0.3f * h : a + 0.3f * h;
        GUISetColour(Rgba(255, 221, 0, 255));
        glBegin(GL_QUADS);
        glVertex2f(0.5f * w, 0.3f * h);
        glVertex2f(0.5f * w + b, 0.3f * h);
        glVertex2f(0.5f * w + b, 0.7f * h);
        glVertex2f(0.5f * w, 0.7f * h);
        glEnd();
        glBegin(GL_TRIANGLES);
        glVertex2f(0.5f * w + a, 0.5f * h);
        glVertex2f(0.5f * w + b, h);
        glVertex2f(0.5f * w + b, 0);
        glEnd();
    }
    // Drawn last so that the centre mark lies over the arrow's shaft.
    GUIDrawRectangle(0.5f * w - 0.05f * h, 0, 0.1f * h, h, kGreen, 0);
}

// Text panel

namespace {

// Compares the untranslated words, so it must be given the English status, not the text on screen.
// White also tells the caller to draw no box behind the text.
uint32_t StatusColour(const UString& text) {
    if (text == UString("Engaged")) return kRed;
    if (text == UString("Ready")) return kGreen;
    return kWhite;
}

} // namespace

void GUI_Header_Text::Draw(GUIView* view) {
    const float w = width;
    const float h = height;
    if (ImplementGuidance) {
        // The extension is a trapezoid hanging below the panel, at negative y. With a wheel angle
        // and a width of 400 it spans 60 to 340 at the top and 70 to 330 at the bottom.
        const float top = UseWAS ? 0.15f : 0.25f;
        const float bottom = UseWAS ? 0.175f : 0.3f;
        // The unit decides, not the distance text: Refresh leaves a unit with an empty text while
        // guidance is not engaged, which keeps the extension on screen without a number.
        if (UseWAS || !Implement.Unit.IsEmpty()) {
            GUISetColour(kBlack);
            glBegin(GL_QUADS);
            glVertex2f(top * w, 0);
            glVertex2f((1 - top) * w, 0);
            glVertex2f((1 - bottom) * w, -h);
            glVertex2f(bottom * w, -h);
            glEnd();
            GUISetColour(kGrey);
            glBegin(GL_LINE_STRIP);
            glVertex2f(top * w, 0);
            glVertex2f(bottom * w, -h);
            glVertex2f((1 - bottom) * w, -h);
            glVertex2f((1 - top) * w, 0);
            glEnd();
        }
        if (UseWAS && view != nullptr) {
            GUISetColour(ImplementFault ? kRed : kWhite);
            char text[32];
            // Whole degrees with a sign, so -3.6 shows as -4.
            std::snprintf(text, sizeof text, "%+.0f\xb0", WheelAngle);
            view->DrawText(nullptr, 0.75 * w, -h, 0.7 * h, UString(text), 1, 2);
        }
    }
    GUIDrawRoundedRectangle(0, 0, w, h, 0.25f * h, kBlack, kGrey);
    GUIBlend(false);
    GUISetColour(kWhite);
    // From here on everything needs the view to measure or draw text.
    if (view == nullptr) return;
    if (Show) {
        auto distance = [&](const HeaderFormat::Distance& d, float y) {
            if (d.Text.IsEmpty()) return;
            GUISetColour(kWhite);
            // The number is centred alone and the half-size unit is set to its right, so the unit
            // does not shift the number. With a width of 400 and a number 100 wide the unit starts
            // just past 250.
            const double tw = view->TextWidth(nullptr, d.Text, h);
            view->DrawText(nullptr, 0.5 * w, y, h, d.Text, 1, 2);
            view->DrawText(nullptr, (w + tw) / 2 + 0.0125, y, 0.5 * h, d.Unit, 0, 2);
        };
        distance(Vehicle, 0);
        // The wheel angle already occupies the extension when UseWAS is set.
        if (!UseWAS) distance(Implement, -h);
    }
    const UString vehicle = VehicleStatus.IsEmpty() ? UString() : SystemManager::Translate(VehicleStatus);
    const UString implement = ImplementStatus.IsEmpty() ? UString() : SystemManager::Translate(ImplementStatus);
    // Takes the translated text to draw and the English one to choose the colour by.
    auto status = [&](const UString& text, const UString& english, float y0, float boxHeight, double size,
                      double fit, float baseline) {
        const uint32_t colour = StatusColour(english);
        double s = size;
        const double tw = view->TextWidth(nullptr, text, s);
        // Shrinks the text to the width allowed: at size 16, a text 160 wide with room for 120 is
        // drawn at size 12. It is then measured again, because the box is cut to the width really
        // drawn.
        if (tw > fit && tw > 0) s *= fit / tw;
        const double drawn = view->TextWidth(nullptr, text, s);
        if (colour != kWhite) {
            // The box ends at the panel's right edge and is 0.1 * w wider than the text. With w =
            // 400 and a text of 120 it starts at 240 and is 160 wide.
            GUIDrawRoundedRectangle(float(0.9 * w - drawn), y0, float(w - (0.9 * w - drawn)), boxHeight,
                                    0.25f * h, colour, 0);
            GUISetColour(kBlack);
        } else {
            GUISetColour(kWhite);
        }
        view->DrawText(nullptr, 0.95 * w, baseline, s, text, 2, 2);
    };
    // Two statuses share the height, the vehicle above the implement. A single one gets the full
    // height and twice the text size, but less width to fit in.
    if (!vehicle.IsEmpty() && !implement.IsEmpty()) {
        status(implement, ImplementStatus, 0, 0.5f * h, 0.4 * h, 0.3 * w, 0.1f * h);
        status(vehicle, VehicleStatus, 0.5f * h, 0.5f * h, 0.4 * h, 0.3 * w, 0.5f * h);
    } else if (!vehicle.IsEmpty() || !implement.IsEmpty()) {
        const bool isVehicle = !vehicle.IsEmpty();
        status(isVehicle ? vehicle : implement, isVehicle ? VehicleStatus : ImplementStatus, 0, h, 0.8 * h,
               0.2 * w, 0.1f * h);
    }
    GUISetColour(kWhite);
    view->DrawText(nullptr, 0.025 * w, 0.5 * h, 0.4 * h, Caption, 0, 2);
    view->DrawText(nullptr, 0.025 * w, 0.05 * h, 0.4 * h, Value, 0, 2, 0, 0, 0.4 * w);
}

// Header

GUI_Header::GUI_Header() {
    // Rows without names here borrow row 0's icons when drawn. Accuracy is the tag whose second
    // row has its own.
    Satellites.Rows[0].Green = "Icon_Satellite_Green";
    Satellites.Rows[0].Red = "Icon_Satellite_Red";
    Accuracy.Rows[0].Green = "Icon_AccuracyH_Green";
    Accuracy.Rows[0].Red = "Icon_AccuracyH_Red";
    Accuracy.Rows[1].Green = "Icon_AccuracyV_Green";
    Accuracy.Rows[1].Red = "Icon_AccuracyV_Red";
    Correction.Rows[0].Green = "Icon_Radio_Green";
    Correction.Rows[0].Red = "Icon_Radio_Red";
    Speed.Rows[0].Green = "Icon_Speed_kmh";
    Swath.Rows[0].Green = "Icon_Swath";
    Coverage.Rows[0].Green = "Icon_Area_ha";
    for (GUIObject* child : std::initializer_list<GUIObject*>{&Satellites, &Accuracy, &Correction, &Speed, &Swath,
                                                                &Coverage, &Bar, &Text})
        Add(child);
    // The order is a contract: Refresh picks captions by position, and Prepare must use the same
    // list. These English words serve until Prepare has run.
    static const char* const english[6] = {"Farm", "Field", "Job", "Swath Width", "Width", "Offset"};
    for (int i = 0; i < 6; ++i)
        Captions[i] = english[i];
}

void GUI_Header::Prepare(GUIView*) {
    static const char* const english[6] = {"Farm", "Field", "Job", "Swath Width", "Width", "Offset"};
    // Translated from the English words and not from Captions, so that running Prepare again does
    // not translate a translation.
    for (int i = 0; i < 6; ++i)
        Captions[i] = SystemManager::Translate(UString(english[i]));
}

void GUI_Header::Layout() {
    const float w = width;
    const float h = height;
    const float t = 0.7f * h;
    const float g = 0.025f * t;
    // Three tiles from the left edge and three up to the right edge, with the gap g on the inner
    // side of each. At w = 600 and h = 100, t is 70 and g is 1.75: the tiles are 68.25 wide, the
    // left ones start at 0, 70 and 140, the right ones at 391.75, 461.75 and 531.75.
    const float xs[6] = {0, t, 2 * t, w - 3 * t + g, w - 2 * t + g, w - t + g};
    GUI_Header_Tag* tags[6] = {&Satellites, &Accuracy, &Correction, &Speed, &Swath, &Coverage};
    for (int i = 0; i < 6; ++i)
        tags[i]->SetRect(xs[i], 0, t - g, h);
    // Tiles appear in pairs from the outside in as room allows, so that the two groups do not
    // overlap. At h = 100 the pairs need a width above 140, 280 and 420; the bar and text panel
    // come with the last.
    Satellites.SetVisible(w > 2 * t);
    Coverage.SetVisible(w > 2 * t);
    Accuracy.SetVisible(w > 4 * t);
    Swath.SetVisible(w > 4 * t);
    Correction.SetVisible(w > 6 * t);
    Speed.SetVisible(w > 6 * t);
    const bool middle = w > 6 * t;
    if (middle) {
        Bar.SetRect(3 * t, 0.5125f * h, w - 6 * t, 0.4875f * h);
        Text.SetRect(3 * t, 0, w - 6 * t, 0.4875f * h);
    }
    Bar.SetVisible(middle);
    Text.SetVisible(middle);
    if (OnLayout) OnLayout(*this);
}

void GUI_Header::Click(GUIEvent& event) {
    // The strip consumes the click even if no page callback is set, and the tile that was hit
    // plays no part.
    event.handled = true;
    if (event.x < 0.5f * width) {
        if (OpenGPSPage) OpenGPSPage();
    } else if (OpenJobPage) {
        OpenJobPage();
    }
}

void GUI_Header::Refresh() {
    if (!Gather) return;
    GUI_HeaderValues values;
    Gather(values);
    Refresh(values);
}

void GUI_Header::Refresh(const GUI_HeaderValues& v) {
    using namespace HeaderFormat;
    // Fed on each refresh, engaged or not, with the engage flag passed along; the distances below
    // are read from it afterwards.
    smoother_.Update(v.Now, v.Engage, v.VehicleXte, v.ImplementXte);
    Text.Show = v.Engage;
    // When neither engaged nor guiding an implement, the old distances stay in the fields but are
    // not drawn, because Show and ImplementGuidance are both false.
    if (v.Engage) {
        Text.Vehicle = v.ImplementOnly ? Distance{} : OffLine(smoother_.Vehicle(), v.Metric, v.Fine);
        Text.Implement = v.ImplementGuidance ? OffLineCentimetres(smoother_.Implement()) : Distance{};
    } else if (v.ImplementGuidance) {
        Text.Implement = {UString(), UString("cm")};
    }
    Text.ImplementGuidance = v.ImplementGuidance;
    Text.UseWAS = v.UseWAS;
    Text.WheelAngle = v.WheelAngle;
    Text.ImplementFault = v.ImplementFault;
    // A demand of 4 degrees fills the bar: 2 gives 0.5, and 6 gives 1.5, which the bar limits to 1
    // when drawing.
    Bar.Value = v.DemandedAngle / 4;
    Speed.Rows[0].Text = HeaderFormat::Speed(v.Speed);

    // Emptied first, because the tag's Draw chooses between one and two rows by which texts are
    // empty. A receiver that is not configured must leave its row blank.
    GUI_Header_Tag* receiverTags[3] = {&Satellites, &Accuracy, &Correction};
    for (GUI_Header_Tag* tag : receiverTags)
        for (GUI_Header_Tag::Row& row : tag->Rows) {
            row.Text = UString();
            row.Alarm = false;
        }
    const UString noGps = SystemManager::Translate(UString("No GPS"));
    if (!v.Receivers[0].Configured && !v.Receivers[1].Configured) {
        for (GUI_Header_Tag* tag : receiverTags) {
            tag->Rows[0].Text = noGps;
            tag->Rows[0].Alarm = true;
        }
    } else {
        // Receiver r writes row r alone, so with just the implement's receiver configured the
        // tiles show row 1 in the single-row form.
        for (int r = 1; r >= 0; --r) {
            const GUI_HeaderValues::Receiver& receiver = v.Receivers[r];
            if (!receiver.Configured) continue;
            // In simulation an invalid receiver still shows its figures. Otherwise its row reads
            // "No GPS" in alarm while the other receiver keeps its own values.
            if (!receiver.Valid && !v.Simulate) {
                for (GUI_Header_Tag* tag : receiverTags) {
                    tag->Rows[r].Text = noGps;
                    tag->Rows[r].Alarm = true;
                }
                continue;
            }
            Satellites.Rows[r].Text = HeaderFormat::Satellites(receiver.Gps, receiver.Glonass, receiver.Beidou);
            // The alarm looks at the GPS count alone, although the text is made from three
            // systems.
            Satellites.Rows[r].Alarm = SatelliteAlarm(receiver.Gps);
            Correction.Rows[r].Text = CorrectionAge(receiver.CorrectionAge);
            Correction.Rows[r].Alarm = CorrectionAlarm(receiver.CorrectionAge);
            Accuracy.Rows[r].Text =
                HeaderFormat::Accuracy(r == 1 && v.VerticalForImplement ? receiver.Vertical : receiver.Horizontal);
            // A degraded fix passes the Valid test above but not this one, so its accuracy is
            // shown, in alarm.
            Accuracy.Rows[r].Alarm = !v.Simulate && !receiver.StrictValid;
        }
    }
    Coverage.Rows[0].Text = HeaderFormat::Coverage(v.TrailLoaded, v.CoveredArea);
    Swath.Rows[0].Text = v.Engage ? UString::Format("%ld", long(v.PathNumber)) : UString();
    Text.VehicleStatus = v.VehicleStatus;
    Text.ImplementStatus = v.ImplementStatus;

    // The entry depends on the time and on whether an offset is set. Areas are turned from square
    // metres into hectares, so 25000 reads "2.500 ha".
    switch (CaptionEntry(v.Now, v.OffsetX != 0 || v.OffsetY != 0)) {
    case 0:
        Text.Caption = Join(Captions[0], UString(":"));
        Text.Value = Quoted(v.Farm);
        break;
    case 1:
        Text.Caption = Join(Captions[1], v.FieldHasPerimeter ? Printf(": %.3f ha", v.FieldArea * 0.0001) : UString(":"));
        Text.Value = Quoted(v.Field);
        break;
    case 2:
        Text.Caption = Join(Captions[2], v.TrailLoaded ? Printf(": %.3f ha", v.CoveredArea * 0.0001) : UString(":"));
        Text.Value = Quoted(v.Job);
        break;
    case 3:
        Text.Caption = Join(Captions[3], Printf(": %.2fm", v.SwathWidth));
        Text.Value = v.SwathOffset == 0 ? UString() : Join(Captions[5], Printf(": %.2fm", v.SwathOffset));
        break;
    default: {
        Text.Caption = "GPS Offset:";
        char text[96];
        std::snprintf(text, sizeof text, "(%.3f,%.3f)m", v.OffsetX, v.OffsetY);
        Text.Value = UString(text);
        break;
    }
    }
}

// Alert

void GUI_Alert::Refresh() {
    // The alert record is recomputed by the guidance façade on each refresh of the main screen.
}

void GUI_Alert::Draw(GUIView* view) {
    // May be null, either from the callback or because none is set.
    const GuideAlert* alert = Alert ? Alert() : nullptr;
    DistanceWarning& warning = TheDistanceWarning();
    // Remembered so that Set is called only on a change and not on each draw. Without an alert the
    // latch keeps its value.
    const bool previous = warning.Latched();
    bool latched = previous;
    uint32_t image = 0;
    Text = UString();
    // A turn ahead takes precedence over an active alert and latches the warning without looking
    // at WarningOn or the distance.
    if (alert != nullptr && alert->TurnAhead) {
        Text = SystemManager::Translate(UString("Slow Down! for curve"));
        latched = true;
    } else if (alert != nullptr && alert->Active) {
        // A mark's text is first tried as an image name. If that loads, the picture replaces the
        // words.
        if (alert->IsPoint && view != nullptr) image = view->LoadImage(alert->Text, true);
        // The engine words the boundary's alerts in English; a mark's alert names the operator's mark.
        if (image == 0) Text = alert->IsPoint ? alert->Text : SystemManager::Translate(alert->Text);
        // The distance follows the words or stands beside the picture, for example " 12.50m". In
        // trigger mode 3 a picture is shown without it.
        if (!(TriggerMode == 3 && image != 0)) Text = Join(Text, Printf(" %.2fm", alert->Distance));
        latched = DistanceWarning::LatchFor(*alert, WarningOn, WarningDistance);
    }
    // One latch for the program: the warning sounds once however many boxes show it.
    if (latched != previous) warning.Set(latched, WarningOn, TriggerMode);
    const float h = height;
    GUIBlend(true);
    const uint32_t fill = ColourMode ? Rgba(128, 128, 128, 196) : Rgba(0, 0, 0, 196);
    if (view != nullptr && (image != 0 || !Text.IsEmpty())) {
        // The box holds the text, a square of side h for a picture and 0.15 * h of margin on both
        // sides. If that is wider than the widget, all of it shrinks alike: with h = 100, a text
        // of 200 and a picture the length is 330, so a width of 165 gives s = 0.5, a picture of 50
        // and text starting at 57.5.
        const double length = view->TextWidth(nullptr, Text, 0.4 * h) + (image != 0 ? h : 0) + 0.3 * h;
        const double s = length > width ? width / length : 1;
        GUIDrawRoundedRectangle(0, 0, float(length * s), float(h * s), float(0.125 * h * s), fill, 0);
        double x = 0;
        if (image != 0) {
            GUISetColour(Rgba(255, 255, 255, 196));
            TexturedSquare(image, 0, 0, float(h * s), float(h * s));
            x = h * s;
        }
        GUIBlend(false);
        // Read from the shared latch after the update above, so the colour fits this draw and
        // agrees with other boxes.
        GUISetColour(warning.Latched() ? kRed : kWhite);
        view->DrawText(nullptr, x + 0.15 * h * s, 0.5 * h * s, 0.4 * h * s, Text, 0, 1);
    }
    GUIBlend(false);
}

// Compass

void GUI_Compass::Draw(GUIView* view) {
    if (!loaded_ && view != nullptr) {
        // One attempt only. If the image is missing the texture stays 0 and TexturedSquare draws
        // nothing.
        loaded_ = true;
        texture_ = view->LoadImage(UString("Icon_Compass"), true);
    }
    glPushMatrix();
    // The origin is moved to the middle of the widget before rotating, and the square is drawn
    // around it, so the rose turns on its centre instead of on its corner. A positive angle turns
    // it counter-clockwise. The saved matrix is restored at the end so that widgets drawn later
    // are not turned.
    glTranslatef(0.5f * width, 0.5f * height, 0);
    glRotatef(float(Angle), 0, 0, 1);
    GUIBlend(true);
    GUISetColour(Rgba(255, 255, 255, 196));
    TexturedSquare(texture_, -0.5f * width, -0.5f * height, 0.5f * width, 0.5f * height);
    GUIBlend(false);
    glPopMatrix();
}
