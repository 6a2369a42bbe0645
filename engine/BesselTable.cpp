#include "BesselTable.h"

#include "SpecialFunctions.h"

#include <algorithm>
#include <cmath>

namespace qor
{

double besselSeries(double nu, double x)
{
    if (x <= 0.0)
        return nu == 0.0 ? 1.0 : 0.0;
    const double q = x * x / 4.0;
    double t = std::exp(nu * std::log(x / 2.0) - logGamma(nu + 1.0));
    double sum = t;
    for (int k = 1; k <= 199; ++k)
    {
        t *= -q / (k * (k + nu));
        sum += t;
        if (k > x && std::fabs(t) < 1e-17 * std::fabs(sum))
            break;
    }
    return sum;
}

void besselTable(BesselTable& table, double nu)
{
    constexpr double h = 0.01;
    const double x0 = std::clamp(nu / 2.0, 0.5, 8.0);
    const int n = static_cast<int>(std::floor((44.0 - x0) / 0.01));

    table.x0 = x0;
    table.nu = nu;
    table.zeroCount = 0;
    table.y.resize(static_cast<std::size_t>(n) + 1);

    const double nu2 = nu * nu;
    double x = x0;
    double y = besselSeries(nu, x0);
    double yp = (nu / x0) * y - besselSeries(nu + 1.0, x0);
    table.y[0] = y;

    for (int s = 0; s < n; ++s)
    {
        // Bessel's equation as y'' = F(x, y, y') = -y'/x - (1 - nu^2/x^2) y.
        // The factors of x alone (1/x, 1 - nu^2/x^2) are computed beside the
        // dependent y chain, which then holds no division: 16 tables per
        // n-ball build make this loop the builder's hot spot.
        const double xm = x + h / 2.0, xe = x + h;
        const double i0 = 1.0 / x, im = 1.0 / xm, ie = 1.0 / xe;
        const double c0 = 1.0 - nu2 * i0 * i0, cm = 1.0 - nu2 * im * im, ce = 1.0 - nu2 * ie * ie;
        const double k1 = yp;
        const double l1 = -yp * i0 - c0 * y;
        const double k2 = yp + (h / 2.0) * l1;
        const double l2 = -k2 * im - cm * (y + (h / 2.0) * k1);
        const double k3 = yp + (h / 2.0) * l2;
        const double l3 = -k3 * im - cm * (y + (h / 2.0) * k2);
        const double k4 = yp + h * l3;
        const double l4 = -k4 * ie - ce * (y + h * k3);

        const double yo = y;
        y += h * (k1 + 2.0 * k2 + 2.0 * k3 + k4) / 6.0;
        yp += h * (l1 + 2.0 * l2 + 2.0 * l3 + l4) / 6.0;
        x += h;
        table.y[static_cast<std::size_t>(s) + 1] = y;

        const double yn = y;
        if ((yo < 0.0) != (yn < 0.0) && table.zeroCount < BesselTable::MAX_ZEROS)
        {
            table.zeros[table.zeroCount] = (x - h) + h * yo / (yo - yn);
            table.dz[table.zeroCount] = yp;
            ++table.zeroCount;
        }
    }
}

double besselAt(const BesselTable& table, double x)
{
    if (x < table.x0)
        return besselSeries(table.nu, x);
    const double u = (x - table.x0) / 0.01;
    const double i = std::floor(u);
    const double last = static_cast<double>(table.y.size()) - 1.0;
    // Compared as doubles, so a huge or non-finite x never becomes an index.
    if (!(i < last))
        return table.y.empty() ? 0.0 : table.y.back();
    const auto k = static_cast<std::size_t>(i);
    return table.y[k] + (u - i) * (table.y[k + 1] - table.y[k]);
}

} // namespace qor
