#pragma once

// A simulated tractor for tests and benchmarks that steer without a screen.
//
// TractorModel is the kinematic bicycle model alone: the rear-axle centre moves along the heading at the
// speed set, turning with the curvature tan(wheel angle) / wheelbase; the wheel follows a rate or a target
// command, never faster than its rate limit and not at all for commands inside its dead band.
//
// VehicleSimulator puts the model on the program's clock: the wheel is steered by what the simulated
// own-bus steering controller received (target 146 or rate 147 while engaged) and reported back as the
// controller's raw angle reading, through the vehicle's three-point steering calibration; the antenna's
// position goes out as the GGA, VTG and RMC sentences of a receiver, at 10 Hz by default, into a sink (the
// far end of a pseudo-terminal), optionally with noise and with bad lines interleaved.
//
// Conventions: grid metres of one UTM zone as the receiver driver projects them (x east, y north, the
// false northing added in both hemispheres); headings and courses in degrees clockwise from grid north;
// a positive wheel angle turns right (the heading grows); a negative speed reverses.

#include "GPSConvert.h"
#include "NmeaText.h"
#include "SimulatedSteeringController.h"
#include "TimeSource.h"
#include "UVector.h"
#include "VehicleSetup.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <functional>
#include <numbers>
#include <poll.h>
#include <random>
#include <string>
#include <unistd.h>

class TractorModel {
public:
    struct Setup {
        double Wheelbase = 3.0;       // m
        double MaxWheelAngle = 40.0;  // degrees either way
        double RateLimit = 30.0;      // degrees a second: the fastest the wheel turns
        double FullRate = 30.0;       // degrees a second at a rate command of 100 %
        double DeadBand = 0.0;        // degrees: a target this close to the wheel moves nothing
        double DeadBandPercent = 0.0; // percent: a rate command this small moves nothing
        double AntennaForward = 0.0;  // m ahead of the rear axle
        double AntennaRight = 0.0;    // m to the right of the centre line
    };
    enum class Drive { Hold, Rate, Target };

    static constexpr double kPieceSeconds = 0.01; // the longest interval moved in one go

    static double Radians(double degrees) { return degrees * std::numbers::pi / 180.0; }
    static double Degrees(double radians) { return radians * 180.0 / std::numbers::pi; }
    // Into (-180, 180].
    static double Wrap(double degrees) {
        double r = std::fmod(degrees, 360.0);
        if (r > 180.0) r -= 360.0;
        if (r <= -180.0) r += 360.0;
        return r;
    }

    // Wheel commands; each holds until the next. Holding leaves the wheel where it is.
    void Hold() { drive_ = Drive::Hold; }
    void SteerAtRate(double percent) {
        drive_ = Drive::Rate;
        command_ = percent;
    }
    void SteerTowards(double degrees) {
        drive_ = Drive::Target;
        command_ = degrees;
    }
    Drive Driving() const { return drive_; }
    double Command() const { return command_; }

    // Moves wheel and vehicle on, in pieces of at most kPieceSeconds; within a piece the vehicle runs on
    // the exact arc of the piece's mean wheel angle.
    void Move(double seconds) {
        while (seconds > 0) {
            const double dt = std::min(seconds, kPieceSeconds);
            MovePiece(dt);
            seconds -= dt;
        }
    }

    // 1/m, positive turning right.
    double Curvature() const { return std::tan(Radians(wheel)) / setup.Wheelbase; }
    // Degrees a second, clockwise positive.
    double YawRate() const { return Degrees(speed * Curvature()); }

    UVector::Coord2 Antenna() const {
        const double psi = Radians(heading);
        const double f = setup.AntennaForward;
        const double r = setup.AntennaRight;
        return UVector::Coord2(position.x + f * std::sin(psi) + r * std::cos(psi),
                               position.y + f * std::cos(psi) - r * std::sin(psi));
    }
    // The antenna's velocity over the ground (m/s, grid x and y): the axle's plus the turn's.
    UVector::Coord2 AntennaVelocity() const {
        const double psi = Radians(heading);
        const double omega = speed * Curvature(); // rad/s, clockwise
        const double f = setup.AntennaForward;
        const double r = setup.AntennaRight;
        return UVector::Coord2(speed * std::sin(psi) + omega * (f * std::cos(psi) - r * std::sin(psi)),
                               speed * std::cos(psi) - omega * (f * std::sin(psi) + r * std::cos(psi)));
    }
    double AntennaSpeed() const { return AntennaVelocity().Length(); }
    // Course over ground, degrees clockwise from grid north: the heading reversed when reversing; the
    // heading itself at a standstill.
    double AntennaCourse() const {
        const UVector::Coord2 v = AntennaVelocity();
        if (v.Length() < 1e-6) return Wrap(heading);
        return Wrap(Degrees(std::atan2(v.x, v.y)));
    }

    Setup setup;
    UVector::Coord2 position; // rear-axle centre, grid metres
    double heading = 0;       // degrees clockwise from grid north
    double speed = 0;         // m/s along the heading, negative in reverse
    double wheel = 0;         // degrees, positive to the right
    double travelled = 0;     // metres driven, either way

private:
    void MovePiece(double dt) {
        const double limit = std::fabs(setup.MaxWheelAngle);
        double next = wheel;
        if (drive_ == Drive::Target) {
            const double error = std::clamp(command_, -limit, limit) - wheel;
            if (std::fabs(error) > setup.DeadBand)
                next += std::copysign(std::min(std::fabs(error), setup.RateLimit * dt), error);
        } else if (drive_ == Drive::Rate && std::fabs(command_) > setup.DeadBandPercent) {
            next += std::clamp(command_ / 100.0 * setup.FullRate, -setup.RateLimit, setup.RateLimit) * dt;
        }
        next = std::clamp(next, -limit, limit);
        const double mean = 0.5 * (wheel + next);
        wheel = next;

        const double ds = speed * dt;
        const double k = std::tan(Radians(mean)) / setup.Wheelbase;
        const double psi0 = Radians(heading);
        if (std::fabs(k * ds) < 1e-12) {
            position.x += ds * std::sin(psi0);
            position.y += ds * std::cos(psi0);
        } else {
            const double psi1 = psi0 + k * ds;
            position.x += (std::cos(psi0) - std::cos(psi1)) / k;
            position.y += (std::sin(psi1) - std::sin(psi0)) / k;
            heading = Wrap(Degrees(psi1));
        }
        travelled += std::fabs(ds);
    }

    Drive drive_ = Drive::Hold;
    double command_ = 0;
};

class VehicleSimulator {
public:
    // Where the receiver's bytes go.
    using Sink = std::function<void(const std::string&)>;

    // What the receiver sends.
    struct ReceiverSetup {
        uint16_t Zone = 33;  // the UTM zone of the grid
        double Period = 0.1; // s between fixes
        uint8_t Quality = 4; // GGA fix quality: 4 RTK fixed, 5 float, 2 differential, 1 single, 0 none
        uint8_t Satellites = 14;
        double Hdop = 0.8;
        double Altitude = 180.0;    // m above the geoid
        double Separation = 45.0;   // m, geoid above the ellipsoid
        double CorrectionAge = 1.0; // s, sent with the differential qualities 2, 4 and 5
        bool Sending = true;        // false: the receiver is silent (fixes fall due and are not sent)
        // Every n-th fix (0: never) carries one line of each kind among its good sentences: random bytes,
        // a sentence over the receiver port's 600 characters, a sentence whose checksum does not match.
        // The over-long and the wrong-checksum sentences carry a position 5 m away, so one taken shows.
        uint32_t GarbageEvery = 0;
        uint32_t OverlongEvery = 0;
        uint32_t BadChecksumEvery = 0;
    };

    // The last fix, in true values.
    struct Fix {
        uint64_t Monotonic = 0;   // µs of the program clock when it fell due
        int64_t Utc = 0;          // µs since 1970 in its sentences
        UVector::Coord2 Grid;     // the antenna
        UVector::Coord2 Reported; // the antenna with the noise, as sent
        UVector::Coord2 Geodetic; // of Reported: x longitude, y latitude, degrees
        double Speed = 0;         // m/s
        double GridCourse = 0;    // degrees
        double TrueCourse = 0;    // degrees, as sent: the grid course less the meridian convergence
        uint8_t Quality = 0;
    };

    // Starts at the clock's present time and UTC; the first fix falls due one period later.
    VehicleSimulator(platform::FakeTimeSource& clock, Sink sink)
        : clock_(clock), sink_(std::move(sink)), start_(clock.MonotonicMicroseconds()), now_(start_) {
        const platform::CalendarTime utc = clock.UniversalTime();
        std::tm t{};
        t.tm_year = utc.Year - 1900;
        t.tm_mon = utc.Month - 1;
        t.tm_mday = utc.Day;
        t.tm_hour = utc.Hour;
        t.tm_min = utc.Minute;
        t.tm_sec = utc.Second;
        utcStart_ = int64_t(timegm(&t)) * 1000000 + int64_t(utc.Millisecond) * 1000;
        nextFix_ = start_ + PeriodMicroseconds();
    }

    // The controller whose received commands steer the wheel (only while it is engaged) and whose angle
    // reading the wheel sets, raw values to and from degrees through the calibration. The controller's
    // own wheel motion is switched off: the simulator owns the wheel. A rate command turns the wheel the
    // way that raises the raw reading, as the controller alone does.
    void Attach(SimulatedSteeringController& controller, const AngleCalibration& calibration) {
        controller_ = &controller;
        calibration_ = calibration;
        controller.RawPerPercentSecond = 0;
        const double zero = calibration.Zero.Value;
        rateSign_ = InterpolateCalibrationAngle(calibration, zero + 100) >=
                            InterpolateCalibrationAngle(calibration, zero)
                        ? 1.0
                        : -1.0;
        WriteAngle();
    }

    // Moves the clock on by seconds, and with it the model, writing the sentences that fall due.
    void Step(double seconds) {
        clock_.Advance(uint64_t(std::llround(seconds * 1e6)));
        Follow();
    }
    // Moves the model up to the program clock's present time (which another thread may drive).
    void Follow() {
        const uint64_t target = clock_.MonotonicMicroseconds();
        while (now_ < target) {
            const uint64_t next = std::min(
                {target, nextFix_, now_ + uint64_t(std::llround(TractorModel::kPieceSeconds * 1e6))});
            TakeCommand();
            vehicle.Move(double(next - now_) / 1e6);
            WriteAngle();
            now_ = next;
            if (now_ >= nextFix_) {
                SendFix();
                nextFix_ = now_ + PeriodMicroseconds();
            }
        }
    }

    // Horizontal noise on the reported position: a normal distribution of the standard deviation (m) in
    // east and north, from a generator seeded here, so that a run repeats.
    void SetNoise(double sigma, uint32_t seed) {
        noise_ = sigma;
        random_.seed(seed);
    }
    // Bytes written as they are ahead of the next fix's sentences.
    void Inject(const std::string& bytes) { injected_ += bytes; }

    // Grid position of a geodetic one in the zone, projected as the receiver driver projects it.
    static UVector::Coord2 GridOf(double latitude, double longitude, uint16_t zone) {
        UVector::Coord2 grid;
        GPS::Converter().LatLonToUTM(grid, UVector::Coord2(longitude, latitude), zone, false);
        return grid;
    }
    // The geodetic position (x longitude, y latitude) that the receiver driver projects onto grid: the
    // inverse of its projection, solved by Newton's method from the converter's inverse series (which
    // inverts a variant differing by a few centimetres).
    static UVector::Coord2 GeodeticOf(const UVector::Coord2& grid, uint16_t zone) {
        UVector::Coord2 geo;
        GPS::Converter().UTMToLatLon(geo, grid.x, grid.y, zone);
        for (int i = 0; i < 8; ++i) {
            const UVector::Coord2 g = GridOf(geo.y, geo.x, zone);
            const double ex = grid.x - g.x;
            const double ey = grid.y - g.y;
            if (std::hypot(ex, ey) < 1e-9) break;
            constexpr double h = 1e-6;
            const UVector::Coord2 gx = GridOf(geo.y, geo.x + h, zone);
            const UVector::Coord2 gy = GridOf(geo.y + h, geo.x, zone);
            const double a = (gx.x - g.x) / h, b = (gy.x - g.x) / h;
            const double c = (gx.y - g.y) / h, d = (gy.y - g.y) / h;
            const double det = a * d - b * c;
            geo.x += (d * ex - b * ey) / det;
            geo.y += (a * ey - c * ex) / det;
        }
        return geo;
    }

    const Fix& LastFix() const { return fix_; }
    // The good sentences of the last fix, each with its CR LF.
    const std::string& LastSentences() const { return sentences_; }
    uint64_t Fixes() const { return fixes_; }         // fixes sent
    uint64_t BytesSent() const { return bytesSent_; } // everything written to the sink
    uint64_t BadLines() const { return badLines_; }   // bad lines interleaved

    TractorModel vehicle;
    ReceiverSetup receiver;

private:
    uint64_t PeriodMicroseconds() const {
        return std::max<uint64_t>(1000, uint64_t(std::llround(receiver.Period * 1e6)));
    }

    void TakeCommand() {
        if (controller_ == nullptr) return;
        if (!controller_->Engaged() || controller_->LastCommand == 0)
            vehicle.Hold();
        else if (controller_->LastCommand == 146)
            vehicle.SteerTowards(InterpolateCalibrationAngle(calibration_, controller_->Target));
        else
            vehicle.SteerAtRate(rateSign_ * controller_->Rate);
    }
    void WriteAngle() {
        if (controller_ == nullptr) return;
        const double raw = std::round(InterpolateCalibration(calibration_, vehicle.wheel));
        controller_->Angle = int16_t(std::clamp(raw, -32767.0, 32767.0));
    }

    void Write(const std::string& bytes) {
        bytesSent_ += bytes.size();
        if (sink_) sink_(bytes);
    }

    // hhmmss.ss and ddmmyy of a UTC time.
    static void FormatUtc(int64_t utc, std::string& time, std::string& date) {
        const int64_t centis = (utc + 5000) / 10000;
        const time_t seconds = time_t(centis / 100);
        std::tm t{};
        gmtime_r(&seconds, &t);
        char text[48]; // room for any int the compiler may assume
        std::snprintf(text, sizeof text, "%02d%02d%02d.%02d", t.tm_hour, t.tm_min, t.tm_sec,
                      int(centis % 100));
        time = text;
        std::snprintf(text, sizeof text, "%02d%02d%02d", t.tm_mday, t.tm_mon + 1, t.tm_year % 100);
        date = text;
    }
    // ddmm.mmmmmmm,N (or dddmm.mmmmmmm,E): a tenth of a millimetre or so.
    static std::string Angle(double value, int degreeDigits, char positive, char negative) {
        const double magnitude = std::fabs(value);
        double degrees = std::floor(magnitude);
        double minutes = std::round((magnitude - degrees) * 60.0 * 1e7) / 1e7;
        if (minutes >= 60.0) {
            degrees += 1;
            minutes -= 60.0;
        }
        char text[32];
        std::snprintf(text, sizeof text, "%0*d%010.7f,%c", degreeDigits, int(degrees), minutes,
                      value < 0 ? negative : positive);
        return text;
    }
    static std::string Number(const char* format, double value) {
        char text[32];
        std::snprintf(text, sizeof text, format, value);
        return text;
    }

    std::string Gga(const std::string& time, const UVector::Coord2& geodetic,
                    const std::string& padding = "") const {
        const bool fixed = receiver.Quality != 0;
        const bool differential = receiver.Quality == 2 || receiver.Quality == 4 || receiver.Quality == 5;
        return "GPGGA," + time + "," + (fixed ? Angle(geodetic.y, 2, 'N', 'S') : ",") + "," +
               (fixed ? Angle(geodetic.x, 3, 'E', 'W') : ",") + "," + std::to_string(receiver.Quality) + "," +
               Number("%02.0f", receiver.Satellites) + "," + Number("%.1f", receiver.Hdop) + "," +
               Number("%.3f", receiver.Altitude) + ",M," + Number("%.3f", receiver.Separation) + ",M," +
               (differential ? Number("%.1f", receiver.CorrectionAge) + ",0000" : ",") + padding;
    }

    void SendFix() {
        if (!receiver.Sending) return;
        ++fixes_;
        fix_.Monotonic = now_;
        fix_.Utc = utcStart_ + int64_t(now_ - start_);
        fix_.Grid = vehicle.Antenna();
        fix_.Reported = fix_.Grid;
        if (noise_ > 0) {
            std::normal_distribution<double> noise(0.0, noise_);
            fix_.Reported.x += noise(random_);
            fix_.Reported.y += noise(random_);
        }
        fix_.Geodetic = GeodeticOf(fix_.Reported, receiver.Zone);
        URadian convergence;
        UVector::Coord2 projected;
        GPS::Converter().LatLonToUTM(projected, fix_.Geodetic, receiver.Zone, false, &convergence);
        fix_.Speed = vehicle.AntennaSpeed();
        fix_.GridCourse = vehicle.AntennaCourse();
        fix_.TrueCourse = TractorModel::Wrap(fix_.GridCourse - convergence.Degrees());
        fix_.Quality = receiver.Quality;

        std::string time, date;
        FormatUtc(fix_.Utc, time, date);
        const bool fixed = receiver.Quality != 0;
        const bool differential = receiver.Quality == 2 || receiver.Quality == 4 || receiver.Quality == 5;
        const char mode = !fixed ? 'N' : differential ? 'D' : 'A';
        const double course = std::fmod(fix_.TrueCourse + 360.0, 360.0);
        const double knots = fix_.Speed / 0.514444444444444;
        const std::string gga = Nmea(Gga(time, fix_.Geodetic));
        const std::string vtg = Nmea("GPVTG," + Number("%.3f", course) + ",T,,M," + Number("%.4f", knots) +
                                     ",N," + Number("%.4f", fix_.Speed * 3.6) + ",K," + mode);
        const std::string rmc =
            Nmea("GPRMC," + time + "," + (fixed ? "A," : "V,") +
                 (fixed ? Angle(fix_.Geodetic.y, 2, 'N', 'S') + "," + Angle(fix_.Geodetic.x, 3, 'E', 'W')
                        : ",,,") +
                 "," + Number("%.4f", knots) + "," + Number("%.3f", course) + "," + date + ",,," + mode);
        sentences_ = gga + "\r\n" + vtg + "\r\n" + rmc + "\r\n";

        // A position 5 m east, for the bad lines.
        UVector::Coord2 away = fix_.Reported;
        away.x += 5.0;
        const UVector::Coord2 awayGeodetic = GeodeticOf(away, receiver.Zone);
        const auto due = [this](uint32_t every) { return every != 0 && fixes_ % every == 0; };

        std::string out;
        out.swap(injected_);
        out += gga + "\r\n";
        if (due(receiver.GarbageEvery)) {
            std::uniform_int_distribution<int> length(10, 80);
            std::uniform_int_distribution<int> byte(0, 255);
            for (int n = length(badRandom_); n > 0; --n)
                out += char(byte(badRandom_));
            out += "\r\n";
            ++badLines_;
        }
        out += vtg + "\r\n";
        if (due(receiver.OverlongEvery)) {
            out += Nmea(Gga(time, awayGeodetic, "," + std::string(700, '7'))) + "\r\n";
            ++badLines_;
        }
        out += rmc + "\r\n";
        if (due(receiver.BadChecksumEvery)) {
            std::string bad = Nmea(Gga(time, awayGeodetic));
            bad.back() = bad.back() == '0' ? '1' : '0';
            out += bad + "\r\n";
            ++badLines_;
        }
        Write(out);
    }

    platform::FakeTimeSource& clock_;
    Sink sink_;
    uint64_t start_;
    uint64_t now_;
    uint64_t nextFix_ = 0;
    int64_t utcStart_ = 0;
    SimulatedSteeringController* controller_ = nullptr;
    AngleCalibration calibration_;
    double rateSign_ = 1.0;
    double noise_ = 0;
    std::mt19937 random_{1};
    std::mt19937 badRandom_{7};
    std::string injected_;
    std::string sentences_;
    Fix fix_;
    uint64_t fixes_ = 0;
    uint64_t bytesSent_ = 0;
    uint64_t badLines_ = 0;
};

// A sink into a file descriptor, such as a pseudo-terminal's master. It waits for a slow reader for at most
// a second of real time at each write and then drops the rest, as a receiver's serial line would; dropped
// counts what was lost.
inline VehicleSimulator::Sink DescriptorSink(int fd, uint64_t* dropped = nullptr) {
    return [fd, dropped](const std::string& bytes) {
        size_t done = 0;
        while (done < bytes.size()) {
            pollfd handle{fd, POLLOUT, 0};
            if (poll(&handle, 1, 1000) <= 0) break;
            const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
            if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            if (n <= 0) break;
            done += size_t(n);
        }
        if (dropped != nullptr) *dropped += bytes.size() - done;
    };
}
