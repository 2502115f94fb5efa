// The numbers of point and texture-coordinate lines, read as sscanf with "%lf%lf..." reads them,
// without its cost for the plain decimal numbers that model files hold.
#ifndef ORINLINK_MODEL_IO_REAL_SCAN_H
#define ORINLINK_MODEL_IO_REAL_SCAN_H

namespace orlk::xv3 {

class RealScanner {
public:
    // Takes the decimal point of the current C locale, which sscanf follows.
    RealScanner();

    // Reads up to `count` (at most 3) numbers of the NUL-terminated `line` into `out`, as
    // sscanf(line, "%lf%lf%lf") does: the scan stops at the first item that is not a number,
    // and the values it does not reach keep what they held.
    void scan(const char* line, double* out, int count) const;

private:
    bool plainDecimalPoint_;
};

}  // namespace orlk::xv3

#endif  // ORINLINK_MODEL_IO_REAL_SCAN_H
