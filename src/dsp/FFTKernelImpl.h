#pragma once
// The radix-2 kernel, written once for any vector width and compiled per instruction set (each
// including file sets its target first). Everything here has internal linkage and calls nothing from
// the standard library, so code built for one instruction set can never be picked for another.
//
// The kernel performs exactly the butterflies of the plain in-place radix-2 transform, with the same
// operands in the same order for every element:
//   t_re = c*Re[q] - s*Im[q];  t_im = c*Im[q] + s*Re[q];
//   Re[q] = Re[p] - t_re;  Im[q] = Im[p] - t_im;  Re[p] = Re[p] + t_re;  Im[p] = Im[p] + t_im;
// only their order differs: early stages run block by block while the block is in cache, and two
// consecutive stages are fused into one pass over four points. The output is therefore bit-identical
// to the plain kernel (the build forbids contraction into fused multiply-adds).

#include "dsp/FFT.h"

// The widest vector (in doubles) the including file's target supports: 2, 4 or 8.
#ifndef KEL_FFT_WIDTH
#define KEL_FFT_WIDTH 2
#endif

namespace kel {
namespace {

using v2d = double __attribute__((vector_size(16)));
using v4d = double __attribute__((vector_size(32)));
using v8d = double __attribute__((vector_size(64)));

template <class V> inline V Load(const double* p) {
    V v;
    __builtin_memcpy(&v, p, sizeof(V));
    return v;
}
template <class V> inline void Store(double* p, V v) {
    __builtin_memcpy(p, &v, sizeof(V));
}

inline void SwapD(double& a, double& b) {
    const double t = a;
    a = b;
    b = t;
}

inline unsigned ReverseBits(unsigned x, int bits) {
    unsigned r = 0;
    for (int i = 0; i < bits; ++i) {
        r = (r << 1) | (x & 1u);
        x >>= 1;
    }
    return r;
}

// Bit-reversal permutation of 2^n elements of both arrays. Any order of the swaps gives the same
// permutation; this one treats the index as (top 3 bits, middle, low 3 bits) and swaps whole 8x8
// tiles, so every cache line it touches is used completely.
inline void BitReverse(double* re, double* im, int n) {
    if (n < 6) {
        const unsigned m = 1u << n;
        for (unsigned i = 0; i < m; ++i) {
            const unsigned r = ReverseBits(i, n);
            if (i < r) {
                SwapD(re[i], re[r]);
                SwapD(im[i], im[r]);
            }
        }
        return;
    }
    static constexpr unsigned kRev3[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    const int nb = n - 6;
    const int hi = n - 3;
    const unsigned mids = 1u << nb;
    for (unsigned b = 0; b < mids; ++b) {
        const unsigned rb = ReverseBits(b, nb);
        if (b > rb) continue;
        for (unsigned a = 0; a < 8; ++a) {
            const unsigned srcBase = (a << hi) | (b << 3);
            const unsigned dstLow = (rb << 3) | kRev3[a];
            for (unsigned c = 0; c < 8; ++c) {
                const unsigned src = srcBase | c;
                const unsigned dst = (kRev3[c] << hi) | dstLow;
                if (b < rb || src < dst) {
                    SwapD(re[src], re[dst]);
                    SwapD(im[src], im[dst]);
                }
            }
        }
    }
}

template <class V, bool Neg> struct Tw {
    V c, s;
    inline Tw(const double* cs, const double* ss, int i) : c(Load<V>(cs + i)), s(Load<V>(ss + i)) {
        if constexpr (Neg) s = -s;
    }
};

template <class V> struct Tw3 { V c, s; };

template <class V> inline void Butterfly(V& pr, V& pi, V& qr, V& qi, V c, V s) {
    const V tr = c * qr - s * qi;
    const V ti = c * qi + s * qr;
    qr = pr - tr;
    qi = pi - ti;
    pr = pr + tr;
    pi = pi + ti;
}

// One stage of half-span h over [base, base + size); requires h to be a multiple of the width.
template <class V, bool Neg>
void Radix2(double* re, double* im, int base, int size, int h, const double* cs, const double* ss) {
    constexpr int W = sizeof(V) / sizeof(double);
    for (int g = base; g < base + size; g += 2 * h) {
        for (int j = 0; j < h; j += W) {
            const Tw<V, Neg> w(cs, ss, h + j);
            const int p = g + j, q = p + h;
            V pr = Load<V>(re + p), pi = Load<V>(im + p), qr = Load<V>(re + q), qi = Load<V>(im + q);
            Butterfly(pr, pi, qr, qi, w.c, w.s);
            Store(re + p, pr);
            Store(im + p, pi);
            Store(re + q, qr);
            Store(im + q, qi);
        }
    }
}

// Stages h and 2h fused: each element takes the same two butterflies as in two separate passes.
template <class V, bool Neg>
void Radix4(double* re, double* im, int base, int size, int h, const double* cs, const double* ss) {
    constexpr int W = sizeof(V) / sizeof(double);
    for (int g = base; g < base + size; g += 4 * h) {
        for (int j = 0; j < h; j += W) {
            const Tw<V, Neg> w1(cs, ss, h + j);
            const Tw<V, Neg> w2(cs, ss, 2 * h + j);
            // The twiddle of group h + j of stage 2h is that of group j turned by a quarter:
            // StageCos[3h + j] = -StageSin[2h + j] and StageSin[3h + j] = StageCos[2h + j], the same
            // table entries with the sign flipped (exact, zeros included), so it is derived instead
            // of read: the outer passes then read a third fewer twiddles from memory.
            V c3 = -Load<V>(ss + 2 * h + j), s3 = w2.c;
            if constexpr (Neg) s3 = -s3;
            const Tw3<V> w3{c3, s3};
            const int p0 = g + j, p1 = p0 + h, p2 = p1 + h, p3 = p2 + h;
            V r0 = Load<V>(re + p0), i0 = Load<V>(im + p0);
            V r1 = Load<V>(re + p1), i1 = Load<V>(im + p1);
            V r2 = Load<V>(re + p2), i2 = Load<V>(im + p2);
            V r3 = Load<V>(re + p3), i3 = Load<V>(im + p3);
            Butterfly(r0, i0, r1, i1, w1.c, w1.s);
            Butterfly(r2, i2, r3, i3, w1.c, w1.s);
            Butterfly(r0, i0, r2, i2, w2.c, w2.s);
            Butterfly(r1, i1, r3, i3, w3.c, w3.s);
            Store(re + p0, r0);
            Store(im + p0, i0);
            Store(re + p1, r1);
            Store(im + p1, i1);
            Store(re + p2, r2);
            Store(im + p2, i2);
            Store(re + p3, r3);
            Store(im + p3, i3);
        }
    }
}

// Lane shuffles for the small stages: interleave the low or high halves of two vectors. (clang, which
// builds the fuzz targets, spells GCC's mask-vector shuffle with the lanes as constants.)
#if defined(__clang__)
#define KEL_SHUFFLE(a, b, M, ...) __builtin_shufflevector(a, b, __VA_ARGS__)
#else
#define KEL_SHUFFLE(a, b, M, ...) __builtin_shuffle(a, b, M{__VA_ARGS__})
#endif
using m2 = long long __attribute__((vector_size(16)));
using m4 = long long __attribute__((vector_size(32)));
using m8 = long long __attribute__((vector_size(64)));
inline v2d InterleaveLo(v2d a, v2d b) {
    return KEL_SHUFFLE(a, b, m2, 0, 2);
}
inline v2d InterleaveHi(v2d a, v2d b) {
    return KEL_SHUFFLE(a, b, m2, 1, 3);
}
// The even or odd lanes of a followed by b: the real or imaginary parts of interleaved pairs.
inline v2d EvenLanes(v2d a, v2d b) {
    return KEL_SHUFFLE(a, b, m2, 0, 2);
}
inline v2d OddLanes(v2d a, v2d b) {
    return KEL_SHUFFLE(a, b, m2, 1, 3);
}
inline v2d Reversed(v2d a) {
    return KEL_SHUFFLE(a, a, m2, 1, 0);
}
// Only where the including file's target has the registers (no ABI change for wide vectors).
#if KEL_FFT_WIDTH >= 4
inline v4d InterleaveLo(v4d a, v4d b) {
    return KEL_SHUFFLE(a, b, m4, 0, 4, 1, 5);
}
inline v4d InterleaveHi(v4d a, v4d b) {
    return KEL_SHUFFLE(a, b, m4, 2, 6, 3, 7);
}
inline v4d EvenLanes(v4d a, v4d b) {
    return KEL_SHUFFLE(a, b, m4, 0, 2, 4, 6);
}
inline v4d OddLanes(v4d a, v4d b) {
    return KEL_SHUFFLE(a, b, m4, 1, 3, 5, 7);
}
inline v4d Reversed(v4d a) {
    return KEL_SHUFFLE(a, a, m4, 3, 2, 1, 0);
}
#endif
#if KEL_FFT_WIDTH >= 8
inline v8d InterleaveLo(v8d a, v8d b) {
    return KEL_SHUFFLE(a, b, m8, 0, 8, 1, 9, 2, 10, 3, 11);
}
inline v8d InterleaveHi(v8d a, v8d b) {
    return KEL_SHUFFLE(a, b, m8, 4, 12, 5, 13, 6, 14, 7, 15);
}
inline v8d EvenLanes(v8d a, v8d b) {
    return KEL_SHUFFLE(a, b, m8, 0, 2, 4, 6, 8, 10, 12, 14);
}
inline v8d OddLanes(v8d a, v8d b) {
    return KEL_SHUFFLE(a, b, m8, 1, 3, 5, 7, 9, 11, 13, 15);
}
inline v8d Reversed(v8d a) {
    return KEL_SHUFFLE(a, a, m8, 7, 6, 5, 4, 3, 2, 1, 0);
}
#endif

// Transposes a W x W tile held as W vectors (log2 W rounds of the perfect shuffle).
template <class V, int W> inline void Transpose(V (&x)[W]) {
#pragma GCC unroll 8
    for (int round = 1; round < W; round *= 2) {
        V t[W];
#pragma GCC unroll 8
        for (int m = 0; m < W / 2; ++m) {
            t[2 * m] = InterleaveLo(x[m], x[m + W / 2]);
            t[2 * m + 1] = InterleaveHi(x[m], x[m + W / 2]);
        }
#pragma GCC unroll 8
        for (int m = 0; m < W; ++m) x[m] = t[m];
    }
}

template <class V> inline V Splat(double v) {
    constexpr int W = sizeof(V) / sizeof(double);
    V r;
#pragma GCC unroll 8
    for (int i = 0; i < W; ++i) r[i] = v; // a true copy: keeps the sign of a zero
    return r;
}

// Stages h = 1 .. W/2 (those narrower than a vector) on a transposed tile: vector e holds point e of
// W groups (one group per lane); every butterfly runs on all groups at once with the twiddle the
// groups share.
template <class V, bool Neg>
inline void NarrowStages(V (&r)[sizeof(V) / sizeof(double)], V (&i)[sizeof(V) / sizeof(double)],
                         const double* cs, const double* ss) {
    constexpr int W = sizeof(V) / sizeof(double);
#pragma GCC unroll 8
    for (int lg = 0; (1 << lg) < W; ++lg) {
        const int h = 1 << lg;
#pragma GCC unroll 8
        for (int j = 0; j < h; ++j) {
            const V c = Splat<V>(cs[h + j]);
            const V s = Splat<V>(Neg ? -ss[h + j] : ss[h + j]);
#pragma GCC unroll 8
            for (int t = 0; t + 2 * h <= W; t += 2 * h)
                Butterfly(r[t + j], i[t + j], r[t + j + h], i[t + j + h], c, s);
        }
    }
}

// The narrow stages on consecutive groups already in order: each tile of W groups is transposed,
// transformed and transposed back.
template <class V, bool Neg>
void SmallStages(double* re, double* im, int base, int size, const double* cs, const double* ss) {
    constexpr int W = sizeof(V) / sizeof(double);
    for (int g = base; g < base + size; g += W * W) {
        V r[W], i[W];
#pragma GCC unroll 8
        for (int e = 0; e < W; ++e) {
            r[e] = Load<V>(re + g + e * W);
            i[e] = Load<V>(im + g + e * W);
        }
        Transpose<V, W>(r);
        Transpose<V, W>(i);
        NarrowStages<V, Neg>(r, i, cs, ss);
        Transpose<V, W>(r);
        Transpose<V, W>(i);
#pragma GCC unroll 8
        for (int e = 0; e < W; ++e) {
            Store(re + g + e * W, r[e]);
            Store(im + g + e * W, i[e]);
        }
    }
}

constexpr int Log2Const(int x) {
    return x <= 1 ? 0 : 1 + Log2Const(x / 2);
}
constexpr unsigned ReverseConst(unsigned x, int bits) {
    unsigned r = 0;
    for (int k = 0; k < bits; ++k) r = (r << 1) | ((x >> k) & 1u);
    return r;
}

// The narrow stages on a tile held transposed (vector e is point e of W groups), then the transpose
// that turns it back into rows.
template <class V, bool Neg>
inline void NarrowStagesToRows(V (&r)[sizeof(V) / sizeof(double)], V (&i)[sizeof(V) / sizeof(double)],
                               const double* cs, const double* ss) {
    constexpr int W = sizeof(V) / sizeof(double);
    NarrowStages<V, Neg>(r, i, cs, ss);
    Transpose<V, W>(r);
    Transpose<V, W>(i);
}

// Bit-reversal permutation fused with the narrow stages, for 2^n >= W^2 points. The index is split
// into (top t bits a, middle b, low t bits c), t = log2 W; the element at (a, b, c) belongs at
// (rev c, rev b, rev a). Loading the W rows of tile b as vectors over c and naming vector rev(a) as
// point a gives exactly the transposed form of the destination groups of tile rev b (lane c is the
// group of row rev c), so the narrow stages run before anything is stored; one transpose then turns
// lanes back into rows, and lane c is stored as row rev c. Both tiles of a pair are loaded before
// either is stored, so the permutation stays in place.
template <class V, bool Neg>
void BitReverseNarrowStages(double* re, double* im, int n, const double* cs, const double* ss) {
    constexpr int W = sizeof(V) / sizeof(double);
    constexpr int t = Log2Const(W);
    const int nb = n - 2 * t;
    const int hi = n - t;
    const unsigned mids = 1u << nb;
    for (unsigned b = 0; b < mids; ++b) {
        const unsigned rb = ReverseBits(b, nb);
        if (b > rb) continue;
        V r1[W], i1[W], r2[W], i2[W];
#pragma GCC unroll 8
        for (int e = 0; e < W; ++e) {
            const unsigned row = ReverseConst(e, t) << hi;
            r1[e] = Load<V>(re + (row | (b << t)));
            i1[e] = Load<V>(im + (row | (b << t)));
            r2[e] = Load<V>(re + (row | (rb << t)));
            i2[e] = Load<V>(im + (row | (rb << t)));
        }
        NarrowStagesToRows<V, Neg>(r1, i1, cs, ss);
        if (rb != b) NarrowStagesToRows<V, Neg>(r2, i2, cs, ss);
#pragma GCC unroll 8
        for (int c = 0; c < W; ++c) {
            const unsigned row = ReverseConst(c, t) << hi;
            Store(re + (row | (rb << t)), r1[c]);
            Store(im + (row | (rb << t)), i1[c]);
            if (rb != b) {
                Store(re + (row | (b << t)), r2[c]);
                Store(im + (row | (b << t)), i2[c]);
            }
        }
    }
}

// The same permutation and narrow stages, out of place from interleaved pairs: point p of the input is
// (x[2p], x[2p + 1]). Each row of a tile is read as 2W consecutive doubles and split into its real
// and imaginary lanes, which gives exactly the vectors the in-place version loads; so the outputs
// are bit-identical to de-interleaving first and then permuting in place, without the separate
// pass over the whole input. Nothing is read back from re or im, so every tile is done on its own.
// The tiles go in the order of their destination: the stores then run along the rows of re and im
// and find their cache lines in turn, while the scattered reads of the source tiles can all be in
// flight at once (stores in source order, scattered, missed the cache one after another and made
// this pass slower than the separate de-interleave and in-place permutation together).
template <class V, bool Neg>
void BitReverseNarrowStagesFrom(const double* x, double* re, double* im, int n, const double* cs,
                                const double* ss) {
    constexpr int W = sizeof(V) / sizeof(double);
    constexpr int t = Log2Const(W);
    const int nb = n - 2 * t;
    const int hi = n - t;
    const unsigned mids = 1u << nb;
    for (unsigned d = 0; d < mids; ++d) {
        const unsigned b = ReverseBits(d, nb); // the source tile
        V r[W], i[W];
#pragma GCC unroll 8
        for (int e = 0; e < W; ++e) {
            const double* p = x + 2 * ((ReverseConst(e, t) << hi) | (b << t));
            const V lo = Load<V>(p), up = Load<V>(p + W);
            r[e] = EvenLanes(lo, up);
            i[e] = OddLanes(lo, up);
        }
        NarrowStagesToRows<V, Neg>(r, i, cs, ss);
#pragma GCC unroll 8
        for (int c = 0; c < W; ++c) {
            const unsigned row = ReverseConst(c, t) << hi;
            Store(re + (row | (d << t)), r[c]);
            Store(im + (row | (d << t)), i[c]);
        }
    }
}

// Plain out-of-place bit reversal of 2^n interleaved pairs (the sizes and widths the tiles don't serve).
inline void BitReverseFrom(const double* x, double* re, double* im, int n) {
    const unsigned m = 1u << n;
    for (unsigned p = 0; p < m; ++p) {
        const unsigned r = ReverseBits(p, n);
        re[r] = x[2 * p];
        im[r] = x[2 * p + 1];
    }
}

inline int Log2(int x) {
    int n = 0;
    while ((1 << n) < x) ++n;
    return n;
}

// Stages hFrom, 2 hFrom, ..., hTo inside [base, base + size).
template <class V, bool Neg>
void RunStages(double* re, double* im, int base, int size, int hFrom, int hTo, const double* cs,
               const double* ss) {
    constexpr int W = sizeof(V) / sizeof(double);
    int h = hFrom;
    if constexpr (W > 1) {
        if (h == 1 && hTo >= W / 2 && size >= W * W) {
            SmallStages<V, Neg>(re, im, base, size, cs, ss);
            h = W;
        }
    }
    while (h <= hTo) {
        const bool pair = 2 * h <= hTo;
        if (h < W) {
            if (pair) {
                Radix4<double, Neg>(re, im, base, size, h, cs, ss);
                h *= 4;
            } else {
                Radix2<double, Neg>(re, im, base, size, h, cs, ss);
                h *= 2;
            }
        } else if (pair) {
            Radix4<V, Neg>(re, im, base, size, h, cs, ss);
            h *= 4;
        } else {
            Radix2<V, Neg>(re, im, base, size, h, cs, ss);
            h *= 2;
        }
    }
}

// Every butterfly stage from `first` on, after the bit reversal.
template <class V, bool Neg> void StagesFrom(double* re, double* im, const TSineTable& t, int first) {
    const int m = t.Points;
    const double* cs = t.StageCos.data();
    const double* ss = t.StageSin.data();
    // Stages that stay inside an L1-sized block, then inside an L2-sized block (all of the arrays up to
    // 32768 points), then the rest over the whole arrays, each level in radix-4 passes (two stages per pass)
    // with a lone radix-2 pass where its count of stages is odd. The blocks are sized for 48 KB of L1 data
    // cache and 1 MB of L2 per core: 1024 or 2048 points (16 or 32 KB of re and im) and 16384 or 32768 points
    // (256 or 512 KB), each leaving room for the twiddles the level reads. Of each pair the size is taken
    // that leaves an even number of stages to the level above, the outer level first, since a pass
    // there goes through the whole arrays, beyond L2: the 131072 points inside the long real
    // transform then take one outer pass (two stages beyond 32768) instead of two, the 262144
    // points at the double rate two radix-4 passes (four stages beyond 16384).
    const int n = Log2(m);
    const int l2 = n <= 15 ? n : (n - 15) % 2 == 0 ? 15 : 14;
    const int l1 = (l2 - 10) % 2 == 0 ? 10 : 11;
    const int b1 = m < (1 << l1) ? m : 1 << l1;
    const int b2 = m < (1 << l2) ? m : 1 << l2;
    if (first <= b1 / 2)
        for (int base = 0; base < m; base += b1) RunStages<V, Neg>(re, im, base, b1, first, b1 / 2, cs, ss);
    if (b2 > b1)
        for (int base = 0; base < m; base += b2) RunStages<V, Neg>(re, im, base, b2, b1, b2 / 2, cs, ss);
    if (m > b2) RunStages<V, Neg>(re, im, 0, m, b2, m / 2, cs, ss);
}

template <class V, bool Neg> void KernelT(double* re, double* im, const TSineTable& t) {
    const int m = t.Points;
    const int n = Log2(m);
    constexpr int W = sizeof(V) / sizeof(double);
    if (W >= 4 && m >= W * W) {
        BitReverseNarrowStages<V, Neg>(re, im, n, t.StageCos.data(), t.StageSin.data());
        StagesFrom<V, Neg>(re, im, t, W);
    } else {
        BitReverse(re, im, n);
        StagesFrom<V, Neg>(re, im, t, 1);
    }
}

template <class V, bool Neg> void KernelFromT(const double* x, double* re, double* im, const TSineTable& t) {
    const int m = t.Points;
    const int n = Log2(m);
    constexpr int W = sizeof(V) / sizeof(double);
    if (m >= W * W) {
        BitReverseNarrowStagesFrom<V, Neg>(x, re, im, n, t.StageCos.data(), t.StageSin.data());
        StagesFrom<V, Neg>(re, im, t, W);
    } else {
        BitReverseFrom(x, re, im, n);
        StagesFrom<V, Neg>(re, im, t, 1);
    }
}

// One pair (k, M/2 - k) of the split spectrum, scalar; see RealViaHalf. Z is read from zr, zi (which
// may lie in xi) before anything is written.
inline void SplitPair(double* xr, double* xi, const double* zr, const double* zi, const double* sinT, int k,
                      int n, int q, int m) {
    const int j = n - k;
    const double a = zr[k], b = zi[k], c = zr[j], d = zi[j];
    const double er = 0.5 * (a + c), ei = 0.5 * (b - d);  // E[k]
    const double orr = 0.5 * (b + d), oi = 0.5 * (c - a); // O[k]
    const double cs = sinT[q - k], sn = sinT[k];          // W^k = cs - i sn
    const double tr = cs * orr + sn * oi, ti = cs * oi - sn * orr;
    const double kr = er + tr, ki = ei + ti, jr = er - tr, ji = ti - ei;
    xr[k] = kr;
    xi[k] = ki;
    xr[j] = jr;
    xi[j] = ji;
    xr[m - k] = kr;
    xi[m - k] = -ki;
    xr[n + k] = jr;
    xi[n + k] = -ji;
}

// The forward transform of M = full.Points real samples in xr through the complex transform of half
// the size: z[n] = x[2n] + i x[2n+1] is transformed with the M/2-point table, and the spectra of the
// even and odd samples are separated from Z and joined with the twiddles e^(-2 pi i k/M) of the
// M-point table:
//   X[k] = E[k] + W^k O[k],  X[M/2 - k] = conj(E[k] - W^k O[k]),  X[M - k] = conj(X[k]),
//   E[k] = (Z[k] + conj Z[M/2-k]) / 2,  O[k] = (Z[k] - conj Z[M/2-k]) / 2i.
// The samples already are z, interleaved: the kernel reads them straight from xr and puts Z into the
// M doubles at z, real parts in the lower half and imaginary parts in the upper half, so no pass of
// its own separates even and odd samples. The split then reads Z and writes X to xr and xi. z may be
// xi itself or room of its own (see FFTRealViaHalf). Every lane does the arithmetic of the scalar
// formulas, so the builds for each vector width agree bit for bit.
template <class V>
void RealViaHalf(double* xr, double* xi, double* z, const TSineTable& full, const TSineTable& half) {
    constexpr int W = sizeof(V) / sizeof(double);
    const int m = full.Points;
    const int n = m / 2;
    const int q = m / 4;
    const double* zr = z;
    const double* zi = z + n;
    KernelFromT<V, true>(xr, z, z + n, half);
    const double* sinT = full.Sin.data();
    // Bins 0 and M/2 (both real) from Z[0].
    const double z0r = zr[0], z0i = zi[0];
    xr[0] = z0r + z0i;
    xi[0] = 0.0;
    xr[n] = z0r - z0i;
    xi[n] = 0.0;
    // Pairs (k, M/2 - k), W at a time: lanes k .. k + W - 1 against M/2 - k .. M/2 - k - W + 1. The
    // mirror images X[M - k] and X[M/2 + k] are written in the same pass. The k side stays below M/4
    // and the other above, so no vector reads what another lane writes. Where z is xi, the step
    // writes Im exactly where it read Z (Im[k], Im[M/2 - k], Im[M - k] and Im[M/2 + k] hold Re Z[k],
    // Re Z[M/2 - k], Im Z[M/2 - k] and Im Z[k]), after reading, so no later step finds its Z
    // overwritten.
    const V half2 = Splat<V>(0.5);
    int k = 1;
    for (; k + W <= q; k += W) {
        const int j = n - k - (W - 1); // the lowest index of the M/2 - k side
        const V a = Load<V>(zr + k), b = Load<V>(zi + k);
        const V c = Reversed(Load<V>(zr + j)), d = Reversed(Load<V>(zi + j));
        const V er = half2 * (a + c), ei = half2 * (b - d);
        const V orr = half2 * (b + d), oi = half2 * (c - a);
        const V cs = Reversed(Load<V>(sinT + q - k - (W - 1))), sn = Load<V>(sinT + k);
        const V tr = cs * orr + sn * oi, ti = cs * oi - sn * orr;
        const V kr = er + tr, ki = ei + ti, jr = er - tr, ji = ti - ei;
        Store(xr + k, kr);
        Store(xi + k, ki);
        Store(xr + j, Reversed(jr));
        Store(xi + j, Reversed(ji));
        Store(xr + m - k - (W - 1), Reversed(kr));
        Store(xi + m - k - (W - 1), Reversed(-ki));
        Store(xr + n + k, jr);
        Store(xi + n + k, -ji);
    }
    // The rest up to M/4, which pairs with itself and comes out right by the same formulas.
    for (; k <= q; ++k) SplitPair(xr, xi, zr, zi, sinT, k, n, q, m);
}

template <class V> void Kernel(double* re, double* im, const TSineTable& t, bool negative) {
    if (negative)
        KernelT<V, true>(re, im, t);
    else
        KernelT<V, false>(re, im, t);
}

template <class V>
void KernelInterleaved(const double* x, double* re, double* im, const TSineTable& t, bool negative) {
    if (negative)
        KernelFromT<V, true>(x, re, im, t);
    else
        KernelFromT<V, false>(x, re, im, t);
}

} // namespace
} // namespace kel
