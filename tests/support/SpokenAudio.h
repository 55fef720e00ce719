#pragma once
#include "kit/media/AudioPCMBuffer.h"

#include <QString>

// English words spoken by espeak-ng as 16-bit PCM (22.05 kHz mono); an empty buffer when
// espeak-ng is not installed or its output cannot be read.
[[nodiscard]] kit::AudioPCMBuffer spokenEnglish(const QString& words);

// Mono or interleaved 16-bit PCM of a RIFF/WAVE file; an empty buffer for anything else.
[[nodiscard]] kit::AudioPCMBuffer readWave(const QString& path);
