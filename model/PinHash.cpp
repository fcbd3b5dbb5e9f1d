/*
 * Turns a PIN into a salted, repeatedly hashed text and checks a typed PIN against such a text,
 * with its own SHA-256 underneath. hash draws a salt and stores the round count and the salt
 * beside the digest; verify takes both back out of the stored text and runs the same derive, so
 * the two must agree on the format. Each digest needs a Sha256 object of its own, fed through
 * update and closed once by finish.
 */
#include "model/PinHash.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace zentrel::model::pin
{
    namespace
    {
        // Applies to new hashes only, since verify takes the count from the stored text. It must
        // stay within the 1 to 1000000 that verify accepts.
        constexpr int iterations = 20000;
        // Existing hashes are recognised by this text, so changing it makes them count as not
        // hashed.
        constexpr const char* prefix = "sha256$";

        struct Sha256
        {
            std::array<uint32_t, 8> h { 0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                        0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19 };
            uint8_t block[64] {};
            size_t used = 0;
            uint64_t totalBits = 0;

            static uint32_t rotr (uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

            void compress()
            {
                static const uint32_t k[64] = {
                    0x428a2f98,0x71374491,0xb5c0fbcf,0xe9b5dba5,0x3956c25b,0x59f111f1,0x923f82a4,0xab1c5ed5,
                    0xd807aa98,0x12835b01,0x243185be,0x550c7dc3,0x72be5d74,0x80deb1fe,0x9bdc06a7,0xc19bf174,
                    0xe49b69c1,0xefbe4786,0x0fc19dc6,0x240ca1cc,0x2de92c6f,0x4a7484aa,0x5cb0a9dc,0x76f988da,
                    0x983e5152,0xa831c66d,0xb00327c8,0xbf597fc7,0xc6e00bf3,0xd5a79147,0x06ca6351,0x14292967,
                    0x27b70a85,0x2e1b2138,0x4d2c6dfc,0x53380d13,0x650a7354,0x766a0abb,0x81c2c92e,0x92722c85,
                    0xa2bfe8a1,0xa81a664b,0xc24b8b70,0xc76c51a3,0xd192e819,0xd6990624,0xf40e3585,0x106aa070,
                    0x19a4c116,0x1e376c08,0x2748774c,0x34b0bcb5,0x391c0cb3,0x4ed8aa4a,0x5b9cca4f,0x682e6ff3,
                    0x748f82ee,0x78a5636f,0x84c87814,0x8cc70208,0x90befffa,0xa4506ceb,0xbef9a3f7,0xc67178f2 };
                uint32_t w[64];
                // SHA-256 reads words with the high byte first: bytes 01 02 03 04 give 0x01020304.
                // The casts come before the shifts so that a byte of 0x80 or more is not shifted
                // into the sign bit of an int.
                for (int i = 0; i < 16; ++i)
                    w[i] = (uint32_t) block[i * 4] << 24 | (uint32_t) block[i * 4 + 1] << 16
                         | (uint32_t) block[i * 4 + 2] << 8 | (uint32_t) block[i * 4 + 3];
                for (int i = 16; i < 64; ++i)
                {
                    auto s0 = rotr (w[i - 15], 7) ^ rotr (w[i - 15], 18) ^ (w[i - 15] >> 3);
                    auto s1 = rotr (w[i - 2], 17) ^ rotr (w[i - 2], 19) ^ (w[i - 2] >> 10);
                    w[i] = w[i - 16] + s0 + w[i - 7] + s1;
                }
                auto a = h[0], b = h[1], c = h[2], d = h[3], e = h[4], f = h[5], g = h[6], hh = h[7];
                for (int i = 0; i < 64; ++i)
                {
                    auto S1 = rotr (e, 6) ^ rotr (e, 11) ^ rotr (e, 25);
                    auto ch = (e & f) ^ (~e & g);
                    auto t1 = hh + S1 + ch + k[i] + w[i];
                    auto S0 = rotr (a, 2) ^ rotr (a, 13) ^ rotr (a, 22);
                    auto maj = (a & b) ^ (a & c) ^ (b & c);
                    auto t2 = S0 + maj;
                    // The order matters: each variable takes its neighbour's old value, and e
                    // needs d before d is overwritten.
                    hh = g; g = f; f = e; e = d + t1; d = c; c = b; b = a; a = t1 + t2;
                }
                h[0] += a; h[1] += b; h[2] += c; h[3] += d; h[4] += e; h[5] += f; h[6] += g; h[7] += hh;
            }

            void update (const void* data, size_t size)
            {
                auto* p = static_cast<const uint8_t*> (data);
                totalBits += (uint64_t) size * 8;
                // Compresses whenever the block fills, so used is below 64 on return. From an
                // empty block, 100 bytes cause one compression and leave 36 waiting.
                while (size > 0)
                {
                    auto n = std::min (size, sizeof (block) - used);
                    std::memcpy (block + used, p, n);
                    used += n; p += n; size -= n;
                    if (used == sizeof (block)) { compress(); used = 0; }
                }
            }

            std::array<uint8_t, 32> finish()
            {
                // Taken before the padding, because update counts the padding bytes into totalBits
                // as well.
                auto bits = totalBits;
                uint8_t one = 0x80, zero = 0;
                update (&one, 1);
                // Stops at 56 so that the 8 length bytes complete the block and trigger the last
                // compression. A 3-byte message gets 0x80 and 52 zeros; a 60-byte one passes 56,
                // so it fills that block and pads a second one.
                while (used != 56)
                    update (&zero, 1);
                uint8_t length[8];
                for (int i = 0; i < 8; ++i)
                    length[i] = (uint8_t) (bits >> (56 - 8 * i));
                update (length, 8);
                std::array<uint8_t, 32> out {};
                for (int i = 0; i < 8; ++i)
                    for (int j = 0; j < 4; ++j)
                        out[(size_t) (i * 4 + j)] = (uint8_t) (h[(size_t) i] >> (24 - 8 * j));
                return out;
            }
        };

        juce::String toHex (const uint8_t* data, size_t size)
        {
            return juce::String::toHexString (data, (int) size, 0);
        }

        // The first round hashes salt then PIN, and each further round hashes the previous digest
        // then the salt. The first counts towards rounds, so 1 means no repetition. The salt is
        // hashed as decoded bytes, not as hex text.
        juce::String derive (const juce::String& pin, const juce::String& saltHex, int rounds)
        {
            juce::MemoryBlock salt;
            salt.loadFromHexString (saltHex);
            auto pinText = pin.toStdString();

            Sha256 first;
            first.update (salt.getData(), salt.getSize());
            first.update (pinText.data(), pinText.size());
            auto digest = first.finish();
            for (int i = 1; i < rounds; ++i)
            {
                Sha256 next;
                next.update (digest.data(), digest.size());
                next.update (salt.getData(), salt.getSize());
                digest = next.finish();
            }
            return toHex (digest.data(), digest.size());
        }

        juce::String randomSaltHex()
        {
            uint8_t salt[16] {};
            bool filled = false;
            if (auto in = juce::File ("/dev/urandom").createInputStream())
                filled = in->read (salt, (int) sizeof (salt)) == (int) sizeof (salt);
            // A short read lands here too, and the loop then replaces the whole salt, including
            // bytes already read.
            if (! filled)
            {
                juce::Random random;   // initialised from the time; only when urandom is unavailable
                for (auto& b : salt)
                    b = (uint8_t) random.nextInt (256);
            }
            return toHex (salt, sizeof (salt));
        }
    }

    juce::String sha256Hex (const void* data, size_t size)
    {
        Sha256 s;
        s.update (data, size);
        auto d = s.finish();
        return toHex (d.data(), d.size());
    }

    juce::String hash (const juce::String& pin)
    {
        // derive gets the same hex text that is stored, so verify later decodes identical salt
        // bytes.
        auto salt = randomSaltHex();
        return juce::String (prefix) + juce::String (iterations) + "$" + salt + "$" + derive (pin, salt, iterations);
    }

    bool isHashed (const juce::String& stored)
    {
        return stored.startsWith (prefix);
    }

    bool verify (const juce::String& typedPin, const juce::String& stored)
    {
        if (! isHashed (stored))
            return false;
        auto parts = juce::StringArray::fromTokens (stored.substring ((int) std::strlen (prefix)), "$", "");
        if (parts.size() != 3)
            return false;
        auto rounds = parts[0].getIntValue();
        // The range bounds the work a stored text can ask for. Eight characters at most keep the
        // number within an int, so a long run of digits cannot wrap round into the range.
        if (rounds < 1 || rounds > 1000000 || parts[0].length() > 8)
            return false;
        auto expected = derive (typedPin, parts[1], rounds);
        // Compare without an early exit.
        if (expected.length() != parts[2].length())
            return false;
        // Collects the differing bits of the whole text; it stays 0 only if each character
        // matches.
        int diff = 0;
        for (int i = 0; i < expected.length(); ++i)
            diff |= (int) (expected[i] ^ parts[2][i]);
        return diff == 0;
    }
}
