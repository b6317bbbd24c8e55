// The alarm sound: WAV files read by their chunks, and the loop on a sound
// backend without a device, which keeps what the loop writes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/media/sound/sound_null.h"
#include "tests/support/files.h"
#include "tests/support/wait.h"
#include "veltro/ctp/alert_sound.h"

namespace veltro {
namespace {

// Builds small WAV files in memory and hands them to the reader and to the looping player. The
// bytes are put together in little-endian order, with tone() supplying the samples and wav() the
// chunks around them; the arguments of wav() also produce files that must be refused. The player
// writes to a backend without a device that keeps the bytes, so a test can compare what was played
// with the samples it started from.
void le16(std::string* s, uint16_t v) {
    s->push_back(static_cast<char>(v & 0xFF));
    s->push_back(static_cast<char>(v >> 8));
}
// Low half first: 16000, or 0x3E80, becomes the bytes 80 3E 00 00.
void le32(std::string* s, uint32_t v) {
    le16(s, static_cast<uint16_t>(v & 0xFFFF));
    le16(s, static_cast<uint16_t>(v >> 16));
}

std::string wav(const std::string& pcm, uint16_t format = 1, bool data_first = false) {
    std::string fmt = "fmt ";
    le32(&fmt, 16);
    le16(&fmt, format);
    le16(&fmt, 1);
    le32(&fmt, 8000);
    le32(&fmt, 16000);
    le16(&fmt, 2);
    le16(&fmt, 16);
    std::string data = "data";
    le32(&data, static_cast<uint32_t>(pcm.size()));
    data += pcm;
    const std::string body = data_first ? data + fmt : fmt + data;
    std::string out = "RIFF";
    // The RIFF size leaves out its own 8-byte header. For 400 samples it is 4 for "WAVE", 24 for
    // the format chunk and 808 for the data chunk: 836 in a file of 844 bytes.
    le32(&out, static_cast<uint32_t>(4 + body.size()));
    return out + "WAVE" + body;
}

// Neighbouring samples differ, so playback that slips by some bytes is noticed. The values wrap at
// 0x7FFF: sample 33 is 32241 and sample 34 is 450.
std::string tone(size_t samples) {
    std::string pcm;
    for (size_t i = 0; i < samples; ++i)
        le16(&pcm, static_cast<uint16_t>((i * 977) & 0x7FFF));
    return pcm;
}

TEST(AlertSoundTest, ReadsPcmAndRefusesTheRest) {
    test_support::TempDir dir;
    const std::string pcm = tone(400);
    test_support::write_text(dir / "ok.wav", wav(pcm));
    const auto sound = ReadWav((dir / "ok.wav").string());
    ASSERT_TRUE(sound);
    EXPECT_EQ(sound->format.rate_hz, 8000u);
    EXPECT_EQ(sound->format.bits_per_sample, 16);
    EXPECT_EQ(std::string(sound->pcm.begin(), sound->pcm.end()), pcm);

    std::string cut = wav(pcm);
    cut.resize(cut.size() - 10);  // the data chunk claims more than there is
    // In order: no RIFF file at all, a format code other than 1 (PCM), the data chunk ahead of the
    // format chunk, the file cut short, and a data chunk without samples.
    const std::vector<std::string> bad = {"not a sound", wav(pcm, 3), wav(pcm, 1, true), cut,
                                          wav("")};
    for (size_t i = 0; i < bad.size(); ++i) {
        const auto path = dir / ("bad" + std::to_string(i) + ".wav");
        test_support::write_text(path, bad[i]);
        EXPECT_FALSE(ReadWav(path.string())) << i;
    }
    EXPECT_FALSE(ReadWav((dir / "missing.wav").string()));
}

TEST(AlertSoundTest, LoopsUntilStopped) {
    test_support::TempDir dir;
    const std::string pcm = tone(400);  // 50 ms
    test_support::write_text(dir / "alert.wav", wav(pcm));
    platform::sound::NullSoundBackend backend;
    AlertSound sound(backend);
    ASSERT_TRUE(sound.PlayLoop((dir / "alert.wav").string()));
    EXPECT_TRUE(sound.PlayLoop((dir / "alert.wav").string()));  // goes on unchanged
    // Twenty rounds of 800 bytes are 16000 bytes, one second of sound at this format.
    ASSERT_TRUE(test_support::wait_until(
        [&] { return backend.played_bytes().size() >= 20 * pcm.size(); }, 20000));
    EXPECT_TRUE(backend.playing());
    sound.Stop();
    EXPECT_FALSE(sound.playing());
    // What was played is the file again and again.
    const auto played = backend.played_bytes();
    // Byte 800 has to equal byte 0 of the file again, so a gap or a lost byte between two rounds
    // shows up. ASSERT stops at the first difference.
    for (size_t i = 0; i < played.size(); ++i)
        ASSERT_EQ(static_cast<char>(played[i]), pcm[i % pcm.size()]) << i;
}

TEST(AlertSoundTest, NoDeviceOrNoSoundPlaysNothing) {
    test_support::TempDir dir;
    test_support::write_text(dir / "alert.wav", wav(tone(400)));
    platform::sound::NullSoundBackend backend;
    backend.set_no_device(true);
    AlertSound sound(backend);
    EXPECT_FALSE(sound.PlayLoop((dir / "alert.wav").string()));
    EXPECT_FALSE(sound.PlayLoop((dir / "none.wav").string()));
    EXPECT_FALSE(sound.playing());
}

}  // namespace
}  // namespace veltro
