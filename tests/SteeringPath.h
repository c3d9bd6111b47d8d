#pragma once

// Paths that steering is measured on, for the tests and the steering benchmarks alike, and the measure:
// the cross-track error to the path, with the distance a law takes to settle onto it and the RMS and
// largest error after that. Every law compared drives the same paths and is measured by the same code.
//
// A path is a chain of straight pieces and circular arcs from a start point and heading, in grid metres
// (x east, y north) with headings in degrees clockwise from grid north; arcs turn right for a positive
// angle. The cross-track error is positive to the right of the path's direction.

#include "UVector.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <numbers>
#include <vector>

class SteeringPath {
public:
    struct Pose {
        UVector::Coord2 point;
        double heading = 0;   // degrees
        double curvature = 0; // 1/m, positive turning right
    };
    struct Foot {
        double s = 0;          // arc length of the nearest point
        double crossTrack = 0; // m, positive right of the path
        Pose pose;             // of the nearest point
    };

    SteeringPath(const UVector::Coord2& start, double heading) : end_{start, heading, 0} {}

    SteeringPath& Straight(double length) { return Add(length, 0); }
    // An arc of the radius through the angle: right for a positive one.
    SteeringPath& Arc(double radius, double degrees) {
        return Add(std::fabs(radius * Radians(degrees)), std::copysign(1.0 / std::fabs(radius), degrees));
    }

    double Length() const { return pieces_.empty() ? 0 : pieces_.back().s + pieces_.back().length; }

    // The pose at arc length s; before the start and past the end the path runs on straight.
    Pose At(double s) const {
        if (pieces_.empty()) return Along(Piece{0, 0, 0, end_}, s);
        if (s < 0) return Along(Piece{0, 0, 0, pieces_.front().start}, s);
        for (const Piece& piece : pieces_)
            if (s <= piece.s + piece.length) return Along(piece, s - piece.s);
        return Along(Piece{0, 0, 0, end_}, s - Length());
    }

    // The nearest point of the path to p. With near (an arc length) only the pieces that reach within 25 m
    // of it are looked at, so that a path that comes back close to itself is followed along its course.
    Foot Locate(const UVector::Coord2& p, double near = std::numeric_limits<double>::quiet_NaN()) const {
        Foot best;
        double bestDistance = std::numeric_limits<double>::infinity();
        for (const Piece& piece : pieces_) {
            if (std::isfinite(near) && (piece.s + piece.length < near - 25 || piece.s > near + 25)) continue;
            const double u = Nearest(piece, p);
            const Pose pose = Along(piece, u);
            const double distance = pose.point.Distance(p);
            if (distance < bestDistance) {
                bestDistance = distance;
                best.s = piece.s + u;
                best.pose = pose;
            }
        }
        const double psi = Radians(best.pose.heading);
        best.crossTrack =
            (p.x - best.pose.point.x) * std::cos(psi) - (p.y - best.pose.point.y) * std::sin(psi);
        return best;
    }

    // Points every spacing metres from start to end, for a runline through them.
    std::vector<UVector::Coord2> Points(double spacing) const {
        std::vector<UVector::Coord2> points;
        const double length = Length();
        const auto n = size_t(std::ceil(length / spacing));
        for (size_t i = 0; i <= n; ++i)
            points.push_back(At(std::min(length, double(i) * spacing)).point);
        return points;
    }

    static double Radians(double degrees) { return degrees * std::numbers::pi / 180.0; }
    static double Degrees(double radians) { return radians * 180.0 / std::numbers::pi; }

private:
    struct Piece {
        double s;         // arc length at its start
        double length;    // m
        double curvature; // 1/m
        Pose start;
    };

    SteeringPath& Add(double length, double curvature) {
        Piece piece{Length(), length, curvature, Pose{end_.point, end_.heading, curvature}};
        pieces_.push_back(piece);
        end_ = Along(piece, length);
        end_.curvature = 0;
        return *this;
    }

    // The pose u metres along a piece (on its circle or line beyond its ends too).
    static Pose Along(const Piece& piece, double u) {
        const double psi0 = Radians(piece.start.heading);
        const double k = piece.curvature;
        Pose pose{piece.start.point, piece.start.heading, k};
        if (k == 0) {
            pose.point.x += u * std::sin(psi0);
            pose.point.y += u * std::cos(psi0);
        } else {
            const double psi = psi0 + k * u;
            pose.point.x += (std::cos(psi0) - std::cos(psi)) / k;
            pose.point.y += (std::sin(psi) - std::sin(psi0)) / k;
            pose.heading = piece.start.heading + Degrees(k * u);
        }
        pose.heading = std::remainder(pose.heading, 360.0);
        return pose;
    }

    // The arc length within the piece (0 to its length) of the point nearest p.
    static double Nearest(const Piece& piece, const UVector::Coord2& p) {
        const double psi0 = Radians(piece.start.heading);
        const UVector::Coord2& a = piece.start.point;
        if (piece.curvature == 0)
            return std::clamp((p.x - a.x) * std::sin(psi0) + (p.y - a.y) * std::cos(psi0), 0.0, piece.length);
        // From the centre the path's point at heading psi lies at r (-cos psi, sin psi), r = 1 / curvature.
        const double r = 1.0 / piece.curvature;
        const UVector::Coord2 centre(a.x + r * std::cos(psi0), a.y - r * std::sin(psi0));
        const double psi = std::atan2((p.y - centre.y) / r, -(p.x - centre.x) / r);
        const double turn = 2 * std::numbers::pi * std::fabs(r);
        double u = std::fmod((psi - psi0) * r, turn);
        if (u < 0) u += turn;
        if (u <= piece.length) return u;
        // In the gap of the circle: the nearer end.
        return Along(piece, piece.length).point.Distance(p) < a.Distance(p) ? piece.length : 0.0;
    }

    std::vector<Piece> pieces_;
    Pose end_;
};

// The cross-track errors of one run, sampled at every fix. The law has settled once the error stays within
// the band for the hold distance; the settling distance is what was driven before that stretch began,
// and the RMS and largest error count every sample from there on.
class TrackErrorMeter {
public:
    struct Summary {
        bool settled = false;
        double settling = 0;    // m driven before settling
        double rms = 0;         // m, after settling (over the whole run when it never settled)
        double largest = 0;     // m, likewise
        double tailRms = 0;     // m, over the second half of the distance driven, settled or not
        double tailLargest = 0; // m, likewise
        size_t samples = 0;
    };

    explicit TrackErrorMeter(double band = 0.10, double hold = 10.0) : band_(band), hold_(hold) {}

    // travelled: metres driven so far; crossTrack: the error then.
    void Add(double travelled, double crossTrack) { samples_.push_back({travelled, crossTrack}); }

    Summary Result() const {
        Summary summary;
        const size_t n = samples_.size();
        summary.samples = n;
        if (n == 0) return summary;
        // The first sample out of the band at or after each one.
        std::vector<size_t> nextOut(n + 1, n);
        for (size_t i = n; i-- > 0;)
            nextOut[i] = std::fabs(samples_[i].error) >= band_ ? i : nextOut[i + 1];
        size_t from = 0;
        for (size_t i = 0; i < n; ++i) {
            const double stretchEnd =
                nextOut[i] < n ? samples_[nextOut[i]].travelled : samples_.back().travelled;
            if (nextOut[i] != i && stretchEnd - samples_[i].travelled >= hold_) {
                summary.settled = true;
                summary.settling = samples_[i].travelled - samples_.front().travelled;
                from = i;
                break;
            }
        }
        double squares = 0;
        for (size_t i = from; i < n; ++i) {
            squares += samples_[i].error * samples_[i].error;
            summary.largest = std::max(summary.largest, std::fabs(samples_[i].error));
        }
        summary.rms = std::sqrt(squares / double(n - from));
        // A law that holds a steady offset above the band never settles; its second half still shows it.
        const double half = (samples_.front().travelled + samples_.back().travelled) / 2;
        double tailSquares = 0;
        size_t tail = 0;
        for (const Sample& sample : samples_) {
            if (sample.travelled < half) continue;
            tailSquares += sample.error * sample.error;
            summary.tailLargest = std::max(summary.tailLargest, std::fabs(sample.error));
            ++tail;
        }
        summary.tailRms = tail > 0 ? std::sqrt(tailSquares / double(tail)) : 0.0;
        return summary;
    }

private:
    struct Sample {
        double travelled;
        double error;
    };
    double band_;
    double hold_;
    std::vector<Sample> samples_;
};
