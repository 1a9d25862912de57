/*
 * Registers the silent SoundService under the name the kernel uses.
 */
#include "sound/zp_sound_standin.h"

ZP_MEL_REGISTER_CLASS(SoundService, "SoundService");
