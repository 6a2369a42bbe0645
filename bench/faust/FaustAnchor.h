#pragma once

// A Faust-compiled modal bank (RotationBank.dsp, BiquadBank.dsp) as
// engine_bench runs it: one input, two outputs, FAUSTFLOAT = double.
#include <memory>

struct FaustAnchor
{
    virtual ~FaustAnchor() = default;
    virtual void init(int sampleRate) = 0;
    virtual void compute(int n, double** in, double** out) = 0;
};

// One per Faust compilation mode built (bench/CMakeLists.txt).
std::unique_ptr<FaustAnchor> makeFaustBankRotationScalar();
std::unique_ptr<FaustAnchor> makeFaustBankRotationVector();
std::unique_ptr<FaustAnchor> makeFaustBankBiquadScalar();
std::unique_ptr<FaustAnchor> makeFaustBankBiquadVector();
