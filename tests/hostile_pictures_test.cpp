// gtbmake against pictures made to hurt it: headers that claim huge sizes,
// files cut short or lying about their frames, inputs that never end, and
// SVGs that reach for other files, the network or unbounded work. Each
// must end in time with its one line, or with a picture drawn without
// what it reached for.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <thread>

#include "picture_files.h"
#include "program_test.h"

namespace {

namespace fs = std::filesystem;

const std::string kMaker = GTBMAKE_BINARY;

std::uint32_t Crc32(const std::string& bytes) {
    std::uint32_t crc = 0xffffffffu;
    for (unsigned char byte : bytes) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

void PutBigEndian(std::string& bytes, std::size_t at, std::uint32_t value, int size) {
    for (int i = 0; i < size; ++i)
        bytes[at + static_cast<std::size_t>(i)] = static_cast<char>(value >> (8 * (size - 1 - i)));
}

void PutLittleEndian(std::string& bytes, std::size_t at, std::uint32_t value, int size) {
    for (int i = 0; i < size; ++i)
        bytes[at + static_cast<std::size_t>(i)] = static_cast<char>(value >> (8 * i));
}

std::uint32_t LittleAt(const std::string& bytes, std::size_t at, int size) {
    std::uint32_t value = 0;
    for (int i = size - 1; i >= 0; --i)
        value = value << 8 | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
    return value;
}

// A PNG that is only a header, claiming `width` x `height`.
std::string PngHeader(std::uint32_t width, std::uint32_t height) {
    std::string ihdr = "IHDR" + std::string(13, '\0');
    PutBigEndian(ihdr, 4, width, 4);
    PutBigEndian(ihdr, 8, height, 4);
    ihdr[12] = 8;  // bits, then colour type 2: RGB
    ihdr[13] = 2;
    std::string png = "\x89PNG\r\n\x1a\n" + std::string(4, '\0') + ihdr + std::string(4, '\0');
    PutBigEndian(png, 8, 13, 4);
    PutBigEndian(png, 8 + 4 + 17, Crc32(ihdr), 4);
    return png + std::string("\0\0\0\0IEND\xae\x42\x60\x82", 12);
}

class HostileTest : public ProgramTest {
protected:
    RunResult Make(const std::vector<std::string>& args, unsigned timeoutSeconds = 30) {
        std::vector<std::string> command = {kMaker};
        command.insert(command.end(), args.begin(), args.end());
        RunOptions options;
        options.timeoutSeconds = timeoutSeconds;
        return Run(command, options);
    }

    // Refused in one line that says `says`, with nothing written.
    void ExpectRefused(const std::string& picture, const std::string& says) {
        SCOPED_TRACE(picture);
        const std::vector<std::string> before = FilesIn(dir.path());
        const RunResult result = Make({picture, "-q"});
        EXPECT_EQ(result.exitStatus, 1);
        EXPECT_NE(result.err.find(says), std::string::npos) << result.err;
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
        EXPECT_EQ(FilesIn(dir.path()), before);
    }
};

// Headers that claim more than the limits allow are refused before any
// decoder allocates for them.
TEST_F(HostileTest, RefusesHugeDeclaredSizesInEveryFormat) {
    WriteFile(dir / "huge.png", PngHeader(100000, 100000));

    SaveWithVips(TestPicture(16, 16, kBlack), dir / "small.jpg");
    std::string jpeg = ReadFile(dir / "small.jpg");
    const std::size_t frame = jpeg.find("\xff\xc0");
    ASSERT_NE(frame, std::string::npos);
    PutBigEndian(jpeg, frame + 5, 65500, 2);
    PutBigEndian(jpeg, frame + 7, 65500, 2);
    WriteFile(dir / "huge.jpg", jpeg);

    SaveWithVips(TestPicture(16, 16, kBlack), dir / "small.webp");  // lossless: a VP8L chunk
    std::string webp = ReadFile(dir / "small.webp");
    const std::size_t lossless = webp.find("VP8L");
    ASSERT_NE(lossless, std::string::npos);
    const std::uint32_t flags = LittleAt(webp, lossless + 9, 4) & 0xf0000000u;
    PutLittleEndian(webp, lossless + 9, flags | 16383u | 16383u << 14, 4);  // 16384 x 16384
    if (webp.compare(12, 4, "VP8X") == 0) {  // and the canvas that holds it
        PutLittleEndian(webp, 24, 16383, 3);
        PutLittleEndian(webp, 27, 16383, 3);
    }
    WriteFile(dir / "huge.webp", webp);

    SaveWithVips(TestPicture(16, 16, kBlack), dir / "small.tif");
    std::string tiff = ReadFile(dir / "small.tif");
    ASSERT_EQ(tiff.substr(0, 2), "II");
    const std::size_t directory = LittleAt(tiff, 4, 4);
    for (std::size_t i = 0, entries = LittleAt(tiff, directory, 2); i < entries; ++i) {
        const std::size_t entry = directory + 2 + 12 * i;
        const std::uint32_t tag = LittleAt(tiff, entry, 2);
        if (tag == 0x100 || tag == 0x101) {  // the width and the height, as 32-bit numbers
            PutLittleEndian(tiff, entry + 2, 4, 2);
            PutLittleEndian(tiff, entry + 8, 100000, 4);
        }
    }
    WriteFile(dir / "huge.tif", tiff);

    GifFrame dot;
    dot.picture = TestPicture(1, 1, kBlack);
    WriteFile(dir / "huge.gif", Gif(65535, 65535, {dot}));

    std::string bmp = Bmp(TestPicture(1, 1, kBlack));
    PutLittleEndian(bmp, 18, 100000, 4);
    PutLittleEndian(bmp, 22, 100000, 4);
    WriteFile(dir / "huge.bmp", bmp);
    WriteFile(dir / "huge.pgm", "P5\n100000 100000\n255\n");

    for (const char* picture : {"huge.png", "huge.jpg", "huge.webp", "huge.tif", "huge.gif", "huge.bmp", "huge.pgm"})
        ExpectRefused(picture, "pixels, over the limit of 100 million pixels a frame");
}

// A 3 GB sparse file behind a valid 48 x 16 header: only the pixels the
// header promises are read.
TEST_F(HostileTest, ReadsABmpOnlyAsFarAsItsPixels) {
    const TestPicture staircase = TwoColour(48, 16, [](int x, int y) { return StaircaseLit(y, x); });
    WriteFile(dir / "sparse.bmp", Bmp(staircase));
    ASSERT_EQ(truncate((dir / "sparse.bmp").c_str(), 3L << 30), 0);
    RunOptions options;
    options.timeoutSeconds = 30;
    if (!kSanitized)
        options.addressSpaceLimit = 1L << 30;  // reading it whole would need three times that
    const RunResult result = Run({kMaker, "sparse.bmp", "-q"}, options);
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(ReadFile(dir / "sparse.gtb"), ExpectedDisplayFile(Staircase(), 1000));
}

// Top-down BMPs (a negative height) and OS/2 ones (a 12-byte header with
// 16-bit sizes) are read as the pictures they are.
TEST_F(HostileTest, ReadsEveryBmpLayout) {
    const TestPicture staircase = TwoColour(48, 16, [](int x, int y) { return StaircaseLit(y, x); });
    const std::pair<const char*, BmpLayout> layouts[] = {
        {"up", BmpLayout::kBottomUp}, {"down", BmpLayout::kTopDown}, {"os2", BmpLayout::kOs2}};
    for (const auto& [name, layout] : layouts) {
        SCOPED_TRACE(name);
        WriteFile(dir / (std::string(name) + ".bmp"), Bmp(staircase, layout));
        EXPECT_EQ(Make({std::string(name) + ".bmp", "-q"}).exitStatus, 0);
        EXPECT_EQ(ReadFile(dir / (std::string(name) + ".gtb")), ExpectedDisplayFile(Staircase(), 1000));
    }
}

// Netpbm files whose header or bits make no sense are damaged, never a
// blank or lit display.
TEST_F(HostileTest, RefusesNetpbmFilesThatMakeNoSense) {
    WriteFile(dir / "negative.pbm", "P1\n-5 -5\n1 0 1\n");
    WriteFile(dir / "zero.pbm", "P1\n0 16\n");
    WriteFile(dir / "digits.pbm", "P1\n2 2\n1 2 0 1\n");
    WriteFile(dir / "few.pbm", "P1\n4 4\n1 0 1 0 1\n");
    WriteFile(dir / "maxval.pgm", "P2\n2 1\n0\n0 0\n");
    WriteFile(dir / "wide.pgm", "P5\n2 1\n70000\n\xff\xff");
    for (const char* picture : {"negative.pbm", "zero.pbm", "digits.pbm", "few.pbm", "maxval.pgm", "wide.pgm"})
        ExpectRefused(picture, "the picture is damaged or cut short");
}

// A GIF cut between its frames still decodes as far as it goes; it is
// refused all the same, and one with too many frames before any is decoded.
TEST_F(HostileTest, RefusesCutGifsAndTooManyFrames) {
    std::vector<GifFrame> frames(300);
    for (std::size_t i = 0; i < frames.size(); ++i) {
        frames[i].left = static_cast<int>(i % 48);
        frames[i].picture = TestPicture(1, 1, i % 2 == 0 ? kBlack : kWhite);
        frames[i].delay = 5;
    }
    const std::string whole = Gif(48, 16, frames);
    WriteFile(dir / "cut.gif", whole.substr(0, whole.size() / 2));
    ExpectRefused("cut.gif", "cut.gif: the picture is damaged or cut short");

    frames.resize(10001, frames[0]);
    WriteFile(dir / "many.gif", Gif(8, 8, frames));
    ExpectRefused("many.gif", "many.gif: the animation has 10001 frames, over the limit of 10000");
    frames.resize(5000);
    WriteFile(dir / "decoder.gif", Gif(8, 8, frames));
    ExpectRefused("decoder.gif", "decoder.gif: the GIF has 5000 frames; its decoder reads at most 4097");

    std::vector<TestPicture> pictures;
    for (int i = 0; i < 10001; ++i)
        pictures.push_back(TestPicture(1, 1, i % 2 == 0 ? kBlack : kWhite));
    SaveAnimation(pictures, std::vector<int>(pictures.size(), 40), dir / "many.webp");
    ExpectRefused("many.webp", "many.webp: the animation has 10001 frames, over the limit of 10000");
}

// What never ends, or waits for a writer, is refused at once: a device, a
// named pipe (even one a whole PNG has been written into), a pipe as font.
TEST_F(HostileTest, RefusesInputsThatAreNotFiles) {
    signal(SIGPIPE, SIG_IGN);  // the writer below meets a reader that went away
    ASSERT_EQ(mkfifo((dir / "fifo.png").c_str(), 0644), 0);
    // A writer waits at the pipe with a picture: a gtbmake that waited for
    // one would read it and succeed, rather than hang.
    SaveWithVips(TestPicture(48, 16, kBlack), dir / "black.png");
    const std::string png = ReadFile(dir / "black.png");
    std::thread writer([&] {
        const int fd = open((dir / "fifo.png").c_str(), O_WRONLY);
        if (fd >= 0 && write(fd, png.data(), png.size()) > 0)
            close(fd);
    });
    ExpectRefused("/dev/zero", "can't read /dev/zero: Is a device, not a regular file");
    ExpectRefused("fifo.png", "can't read fifo.png: Is a named pipe, not a regular file");
    const RunResult font = Make({"-text", "hi", "-font", "./fifo.png"});
    EXPECT_EQ(font.err, "gtbmake: can't read the font ./fifo.png: Is a named pipe, not a regular file\n");
    const int unblock = open((dir / "fifo.png").c_str(), O_RDONLY | O_NONBLOCK);
    writer.join();
    close(unblock);
}

// SVGs that reach for other files or the network are drawn without them,
// and no connection is made; entities are expanded, but a loop of them is
// refused in the XML reader's own words; unbounded work stays bounded.
TEST_F(HostileTest, KeepsSvgsToThemselves) {
    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(listener, 4), 0);
    ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const std::string url = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/x.png";

    fs::create_directories(dir / "svg");
    SaveWithVips(TestPicture(48, 16, kBlack), dir / "secret.png");
    const std::string open = "<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink' "
                             "width='48' height='16'>";
    const std::pair<const char*, std::string> reaching[] = {
        {"file.svg", open + "<image width='48' height='16' xlink:href='file://" + dir.path() + "/secret.png'/></svg>"},
        {"parent.svg", open + "<image width='48' height='16' xlink:href='../secret.png'/></svg>"},
        {"network.svg", open + "<image width='48' height='16' xlink:href='" + url + "'/></svg>"},
        {"external.svg", "<?xml version='1.0'?><!DOCTYPE svg [<!ENTITY x SYSTEM '" + url + "'>]>" + open +
                             "<text>&x;</text></svg>"},
    };
    for (const auto& [name, svg] : reaching) {
        SCOPED_TRACE(name);
        WriteFile(dir / ("svg/" + std::string(name)), svg);
        const RunResult result = Make({"svg/" + std::string(name), "-q", "-o", "out.gtb"});
        if (result.exitStatus == 0)
            EXPECT_EQ(ReadFile(dir / "out.gtb"), ExpectedDisplayFile(Bytes(96, 0), 1000));  // nothing reached
        else
            EXPECT_EQ(result.exitStatus, 1) << result.err;
    }
    EXPECT_LT(accept(listener, nullptr, nullptr), 0) << "a connection was made";
    close(listener);

    WriteFile(dir / "entity.svg", "<?xml version='1.0'?><!DOCTYPE svg [<!ENTITY box \"<rect width='24' "
                                  "height='16'/>\">]>" + open + "&box;</svg>");
    EXPECT_EQ(Make({"entity.svg", "-q", "-keep-margin"}).exitStatus, 0);
    EXPECT_EQ(ReadFile(dir / "entity.gtb"),
              ExpectedDisplayFile(BytesWhereLit([](int, int column) { return column < 24; }), 1000));

    std::string laughs = "<?xml version='1.0'?><!DOCTYPE svg [<!ENTITY e0 'ha'>";
    for (int i = 1; i < 30; ++i)
        laughs += "<!ENTITY e" + std::to_string(i) + " '&e" + std::to_string(i - 1) + ";&e" + std::to_string(i - 1) + ";'>";
    WriteFile(dir / "laughs.svg", laughs + "]>" + open + "<text>&e29;</text></svg>");
    ExpectRefused("laughs.svg", "laughs.svg: the SVG can't be read: Detected an entity reference loop");

    std::string uses = open + "<defs><rect id='u0' width='1' height='1'/>";
    for (int i = 1; i < 12; ++i) {
        uses += "<g id='u" + std::to_string(i) + "'>";
        for (int j = 0; j < 10; ++j)
            uses += "<use xlink:href='#u" + std::to_string(i - 1) + "'/>";
        uses += "</g>";
    }
    WriteFile(dir / "uses.svg", uses + "</defs><use xlink:href='#u11'/></svg>");
    std::string nested = open;
    for (int i = 0; i < 20000; ++i)
        nested += "<g>";
    for (int i = 0; i < 20000; ++i)
        nested += "</g>";
    WriteFile(dir / "nested.svg", nested + "</svg>");
    WriteFile(dir / "blur.svg", open + "<filter id='f'><feGaussianBlur stdDeviation='100000'/></filter>"
                                       "<rect width='48' height='16' filter='url(#f)'/></svg>");
    for (const char* name : {"uses.svg", "nested.svg", "blur.svg"}) {
        const RunResult result = Make({name, "-q"}, 60);
        EXPECT_TRUE(result.exitStatus == 0 || result.exitStatus == 1) << name << ": " << result.exitStatus;
    }
}

}  // namespace
