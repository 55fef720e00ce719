/*
 * Turns view animations on for the object's lifetime and off again when it is destroyed.
 */
#include "AnimationsOn.h"

#include "kit/ui/View.h"

AnimationsOn::AnimationsOn() { kit::View::setAnimationsEnabled(true); }

AnimationsOn::~AnimationsOn() { kit::View::setAnimationsEnabled(false); }
