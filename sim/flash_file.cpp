/*
 * Stores a flash record as one fixed-size byte string and reads it back: signature, parameters,
 * user words, write counts, then a checksum over all of these. Saving builds the whole string in
 * memory before a helper replaces the file with it. Loading reads into a buffer and checks it
 * before it changes the caller's record. Encode and LoadFlashFile must walk the fields in the same
 * order, because the file holds no names or offsets.
 */
#include "sim/flash_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

#include "infra/temp_file.h"

namespace qbcsim {
namespace {

constexpr char kSignature[8] = {'Q', 'B', 'C', 'F', 'L', 'S', 'H', '1'};
// Four bytes for each stored word; the 8 is the length of FlashRecord::writes and must change with
// it.
constexpr size_t kPayload = sizeof kSignature + 4 * (QBC_PARAM_COUNT + QBC_USER_WORD_COUNT + 8);
constexpr size_t kFileSize = kPayload + 4;

// Bitwise CRC-32, low bit first. The subtraction gives a mask of all ones when the low bit is set
// and zero otherwise, so the polynomial is applied without a branch.
uint32_t Crc32(const uint8_t* data, size_t size) {
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Low byte first on any host: 0x00010321 is stored as 21 03 01 00.
void PutWord(std::vector<uint8_t>& out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

uint32_t GetWord(const uint8_t* in) {
    return static_cast<uint32_t>(in[0]) | static_cast<uint32_t>(in[1]) << 8 |
           static_cast<uint32_t>(in[2]) << 16 | static_cast<uint32_t>(in[3]) << 24;
}

std::vector<uint8_t> Encode(const FlashRecord& record) {
    std::vector<uint8_t> out(kSignature, kSignature + sizeof kSignature);
    out.reserve(kFileSize);
    for (int32_t value : record.image.params) PutWord(out, static_cast<uint32_t>(value));
    for (uint32_t word : record.image.user_words) PutWord(out, word);
    for (uint32_t count : record.writes) PutWord(out, count);
    // The checksum is computed before PutWord appends it, so it covers exactly kPayload bytes.
    PutWord(out, Crc32(out.data(), out.size()));
    return out;
}

// Temporary files of a save are ".qbcsim-<pid>-<n>.tmp" beside the flash.
constexpr const char* kTemporaryTag = "qbcsim";

// Missing folders are made private: a flash image is nobody else's business.
void MakeFolders(const std::string& path) {
    // Starting at 1 skips the root slash. For "a/b/c" this makes "a" and "a/b" but not "c", the
    // file itself. Results are ignored since mkdir also fails on a folder that exists.
    for (size_t slash = path.find('/', 1); slash != std::string::npos;
         slash = path.find('/', slash + 1)) {
        ::mkdir(path.substr(0, slash).c_str(), 0700);
    }
}

// A real folder (not a link) of this user that nobody else may enter.
bool IsPrivateFolder(const std::string& folder) {
    struct stat info;
    // lstat does not follow a link, so a link to a folder fails S_ISDIR. Mode 0700 passes; 0750
    // leaves 050 under the mask and fails.
    return ::lstat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
           info.st_uid == ::geteuid() && (info.st_mode & 077) == 0;
}

// False for a folder that exists but is not private when it must be.
bool FolderUsable(const std::string& path, bool private_folder) {
    if (!private_folder) return true;
    const std::string folder = tempfile::FolderOf(path);
    struct stat info;
    // A missing folder passes here; the open that follows then reports Missing.
    return ::lstat(folder.c_str(), &info) != 0 || IsPrivateFolder(folder);
}

}  // namespace

FlashLoad LoadFlashFile(const std::string& path, FlashRecord* record, bool private_folder) {
    if (!FolderUsable(path, private_folder)) {
        std::fprintf(stderr,
                     "qbcsim: %s is not a private folder of this user; the flash is not read\n",
                     tempfile::FolderOf(path).c_str());
        return FlashLoad::Missing;
    }
    // Without blocking: a pipe or a device in its place must not hang the start.
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT ? FlashLoad::Missing : FlashLoad::Corrupt;
    struct stat info;
    // Checks the opened descriptor, not the path, so the file tested is the one that is read.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        std::fprintf(stderr, "qbcsim: %s is not a regular file; the factory image is used\n",
                     path.c_str());
        return FlashLoad::Corrupt;
    }
    // The spare byte exposes a file that is too long without reading all of it.
    std::vector<uint8_t> bytes(kFileSize + 1);
    size_t size = 0;
    // A read may return less than asked. End of file or an error leaves size short, which the
    // check below rejects.
    while (size < bytes.size()) {
        ssize_t n = ::read(fd, bytes.data() + size, bytes.size() - size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        size += static_cast<size_t>(n);
    }
    ::close(fd);
    if (size != kFileSize || std::memcmp(bytes.data(), kSignature, sizeof kSignature) != 0 ||
        Crc32(bytes.data(), kPayload) != GetWord(bytes.data() + kPayload)) {
        return FlashLoad::Corrupt;
    }
    // Nothing can fail from here on, so the record is either replaced whole or left alone.
    const uint8_t* in = bytes.data() + sizeof kSignature;
    for (int32_t& value : record->image.params) {
        value = static_cast<int32_t>(GetWord(in));
        in += 4;
    }
    for (uint32_t& word : record->image.user_words) {
        word = GetWord(in);
        in += 4;
    }
    for (uint32_t& count : record->writes) {
        count = GetWord(in);
        in += 4;
    }
    return FlashLoad::Loaded;
}

bool SaveFlashFile(const std::string& path, const FlashRecord& record, bool private_folder) {
    if (path.empty()) return false;
    MakeFolders(path);
    // Tested after MakeFolders, as a folder not yet made would fail it.
    if (private_folder && !IsPrivateFolder(tempfile::FolderOf(path))) return false;
    const std::vector<uint8_t> bytes = Encode(record);
    const std::string_view data(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return tempfile::ReplaceContents(path, data, kTemporaryTag).ok();
}

}  // namespace qbcsim
