#pragma once
// Media kinds and file types the media layer knows.
namespace tovik::platform {

enum class MediaType { Video, Audio };

inline constexpr const char* kFileTypeMPEG4 = "public.mpeg-4";
inline constexpr const char* kVideoCodecH264 = "avc1";
// Time scale of movies and tracks written by this layer when none is set.
inline constexpr int kDefaultMediaTimeScale = 600;

}  // namespace tovik::platform
