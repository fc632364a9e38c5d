#pragma once
// The 3-D renderer of the waterfall pictures: a fixed oblique projection of a 100-unit plot cube onto
// a paint box, curves drawn with a filled "curtain" down to the floor (painted back to front, so nearer
// curtains hide what lies behind), the cumulative-spectral-decay and toneburst energy-storage pictures
// onto any QPainter (QImage, QSvgGenerator, QPdfWriter), and the look-ups from mouse positions on the
// drawn axes back to data values.
//
// Plot space: x with frequency (0 left .. 99 right), y with level (up), z with depth (99 the back,
// holding time or cycle 0; 0 the front). The renderer draws only the result it adopted
// (WaterfallLink.h): a computation on another thread never changes what it is drawing.

#include "engine/analysis/WaterfallLink.h"

#include <QColor>
#include <QPoint>
#include <QSize>
#include <QString>
#include <QStringList>

class QPainter;

namespace kel {

// The waterfall window's selection, read by the drawings (indexes are checked against the data).
struct WaterfallSelection {
    bool FreqSelected = false;
    bool CyclesSelected = false;
    bool SliceSelected = false;
    int SelectedFreqIndex = 0;
    int SelectedSliceIndex = 0;
    int SelectedCyclesIndex = 0;
};

// A data value found by a look-up and its index.
struct AxisLookUp {
    double Value = 0.0;
    int Index = 0;
};

class T3D {
public:
    struct View {
        double X = 0.0;
        double Y = 0.0;
        double Depth = 0.0;
    };

    T3D();

    // --- geometry -------------------------------------------------------------------------------------
    // Pixel size of the drawing box, at least 2; each runs Layout.
    void SetWidth(int Pixels);
    void SetHeight(int Pixels);
    int Width() const { return width_; }
    int Height() const { return height_; }
    double Scale() const { return scale_; }
    double ScaleX() const { return scaleX_; }
    double ScaleY() const { return scaleY_; }
    double CentreX() const { return centreX_; }
    double CentreY() const { return centreY_; }
    // Scales so that the projected cube touches the left and right edges and fills 90 % of the height.
    void Layout();
    // Plot-space point to view coordinates: a turn by Azimuth about the vertical axis, then a tilt by
    // Elevation about the horizontal one.
    View Project(double X, double Y, double Z) const;
    // View to pixels (rounded; kept within +-1e7 pixels).
    QPoint ToScreen(const View& V) const;
    QPoint PointToScreen(double X, double Y, double Z) const { return ToScreen(Project(X, Y, Z)); }

    // --- curves with curtains (need a painter: SetCanvas) -----------------------------------------
    void SetCanvas(QPainter* Canvas) { canvas_ = Canvas; }
    // Plot-space x range and floor height of the curves that follow.
    void SetPlotBox(double Left, double Right, double Floor);
    void Line3D(double X1, double Y1, double Z1, double X2, double Y2, double Z2);
    void BeginCurve(double X, double Y, double Z);
    void CurveTo(double X, double Y, double Z);
    void EndCurve();

    // --- data and pictures ----------------------------------------------------------------------------
    // Takes a published result as the data of its picture (decay or energy storage); others are ignored.
    void Adopt(WaterfallResultPtr Result);
    const WaterfallResultPtr& CsdData() const { return csd_; }
    const WaterfallResultPtr& EsData() const { return es_; }
    // Whole pictures on Painter, in a box of BoxSize pixels.
    void DrawCSD(QPainter& Painter, QSize BoxSize, const WaterfallSelection& Selection = {});
    void DrawEnergyStorage(QPainter& Painter, QSize BoxSize, const WaterfallSelection& Selection = {});

    // --- look-ups over the adopted data and the last drawing's axes -------------------------------
    AxisLookUp TimeAt(int PixelY) const;
    // Searches the curve of frequency index FreqIndex; a cursor far beyond its data gives the cursor's
    // own cycle value with index -1.
    AxisLookUp CyclesAt(int PixelY, int FreqIndex) const;
    AxisLookUp FrequencyAt(int PixelX) const;

    // The two axis lines of the last drawing, as screen y = Slope·x + Intercept (hit tests).
    struct AxisLine {
        double Slope = 0.0;
        double Intercept = 0.0;
    };
    AxisLine FrequencyAxisLine() const { return freqLine_; }
    AxisLine DepthAxisLine() const { return depthLine_; }
    // Pixel ends of the frequency axis (x) and of the depth axis (y, front and back) of the last drawing.
    int FrequencyAxisMinX() const { return freqMinX_; }
    int FrequencyAxisMaxX() const { return freqMaxX_; }
    int DepthAxisFrontY() const { return depthFrontY_; }
    int DepthAxisBackY() const { return depthBackY_; }

    // Labels of the level grid lines 1 .. LevelDivisions, bottom to top (the top one is ZeroLabel).
    QStringList LevelLabels() const;

    // The plotted area of the last drawing (plot units).
    double PlotLeft() const { return plotLeft_; }
    double PlotRight() const { return plotRight_; }
    double PlotFloor() const { return plotFloor_; }

    // --- settings the window changes --------------------------------------------------------------
    double Elevation;
    double Azimuth;
    bool FillCurtains = true;
    QColor FillColor;
    QColor LineColor;
    QColor CurtainColor;
    QColor FrameColor;
    QColor FloorColor;
    QColor SideWallColor;
    QColor BackWallColor;
    QColor IdealColor;
    QColor EndEdgeColor;
    QColor StartEdgeColor;
    QColor HighlightColor;
    int FontBase = 8;
    int LevelDivisions = 6;
    int ZeroDivision = 6;
    double FreqMin = 200.0;
    double FreqMax = 15000.0;
    double DBPerDivision = 5.0;
    QString ZeroLabel = "0 dB";
    double Cycles = 15.0;
    bool LogFrequency = true;
    double TimeSpan = 0.005;
    double LevelShift = 0.0;

private:
    enum class Picture { None, Csd, EnergyStorage };
    struct Column {
        int X = 0;
        int Top = 0;    // highest (smallest) curve y of the points in the column
        int Bottom = 0; // floor y of its last point
        int Last = 0;   // curve y of its last point
    };

    QPoint Clamped(double X, double Y, double Z) const;
    void ColumnStep(int x0, int t0, int b0, int x1, int t1, int b1);
    void Segment(int x0, int t0, int b0, int x1, int t1, int b1);
    // The frame shared by both pictures; returns the level height H above the floor.
    double DrawFrame(QPainter& P, QSize BoxSize, const QString& Title, double Depth,
                     const QString& DepthUnit);
    double LevelToY(double DB, double H, double LevelOffset) const;
    double FreqToX(double F, bool Log) const;
    void DrawCsdSlice(const WaterfallResult& R, std::size_t k, std::size_t first, double H);
    void DrawEsCurve(const WaterfallResult& R, std::size_t i, double H);
    void DrawIdealEnvelope(const WaterfallResult& R, std::size_t i, double H);
    void MarkPoint(QPainter& P, double X, double Y, double Z);

    int width_ = 2;
    int height_ = 2;
    double scale_ = 0.02;
    double scaleX_ = 0.04;
    double scaleY_ = -0.04;
    double centreX_ = 1.0;
    double centreY_ = 1.0;
    mutable double cosAz_ = 1.0, sinAz_ = 0.0, cosEl_ = 1.0, sinEl_ = 0.0;
    mutable double anglesAz_ = 0.0, anglesEl_ = 0.0; // the angles the cached sines are for

    QPainter* canvas_ = nullptr;
    double boxLeft_ = 0.0, boxRight_ = 0.0, floorY_ = 0.0;
    bool columnOpen_ = false;
    bool esView_ = false; // edges one pixel to the right where the energy-storage view wants them
    int prevX_ = 0, prevTop_ = 0, prevBottom_ = 0;
    Column col_;

    double plotLeft_ = 0.0, plotRight_ = 99.0, plotFloor_ = 0.0;
    // Axis pixel ends of the last drawing.
    int freqMinX_ = 0, freqMaxX_ = 0, freqMinY_ = 0, freqMaxY_ = 0;
    int depthX_ = 0, depthFrontY_ = 0, depthBackY_ = 0;
    AxisLine freqLine_, depthLine_;
    Picture drawn_ = Picture::None;
    double drawnDepth_ = 0.0; // TimeSpan or Cycles of the last drawing
    double drawnFreqMin_ = 200.0, drawnFreqMax_ = 15000.0;

    WaterfallResultPtr csd_;
    WaterfallResultPtr es_;
};

} // namespace kel
