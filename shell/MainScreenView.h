#pragma once

// The run screen as the main window sees it: the main screen page on an OpenGL widget over the main-view
// rectangle, with the moving 3D map. Pointer input goes to the main window, which forwards it here.

#include "GUI_Main.h"
#include "MainView.h"
#include "MapView3D.h"

#include <memory>

class GUIViewWidget;
class QWidget;
struct GUI_HeaderValues;

class MainScreenView : public UMainView {
public:
    explicit MainScreenView(QWidget* parent);
    ~MainScreenView() override;

    // Makes the view's context and loads the pictures; false when OpenGL could not be had.
    bool Create();
    // The 200 ms refresh: the map takes over the model, the header and the alert their values.
    void Refresh();

    void SetViewRect(int left, int top, int width, int height, int clientHeight) override;
    bool PointerEvent(int x, int y, bool left, bool right) override;
    void SetMenu(void* menu) override;
    void Layout() override { Screen.Layout(); }
    void Render() override;
    bool InViewport(int x, int y) override;
    void Invalidate() override { Map.Invalidate(); }
    void MarkChanged() override { Map.MarkChanged(); }
    void RotateBy(double degrees) override;
    void ZoomIn(double factor) override { Map.ZoomIn(factor); }
    void ZoomOut(double factor) override { Map.ZoomOut(factor); }
    void ResetView() override { Map.ResetView(); }
    QImage GroundImage() override { return Map.GroundImage(); }

    MapView3D Map;
    GUI_Main Screen;
    GUIViewWidget* Window = nullptr;

private:
    QRect rect_;
};

// The header's values from the guidance data of the GUI side.
void GatherHeaderValues(GUI_HeaderValues& values);
