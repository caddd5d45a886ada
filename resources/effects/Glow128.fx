// The glow: a bright pass that keeps what is brighter than a threshold, a 13-tap blur along each axis, and
// a merge of four blurred levels. Every technique is one pass drawn on a full-target quad through the
// fixed-function vertex stage; the samplers keep the addressing in force on the device.

parameter texture firstTexture;
parameter texture secondTexture;
parameter texture thirdTexture;
parameter texture fourthTexture;
parameter texture fifthTexture;    // declared for symmetry with the other blur texts; unused
parameter texture sixthTexture;    // likewise
parameter float blur;
parameter float horizontalStepSize;
parameter float verticalStepSize;
parameter float Luminance = 0.08;  // average scene luminance; nothing sets it

sampler2D firstSampler { Texture = firstTexture; MinFilter = LINEAR; MagFilter = LINEAR; MipFilter = LINEAR; }
sampler2D secondSampler { Texture = secondTexture; MinFilter = LINEAR; MagFilter = LINEAR; MipFilter = LINEAR; }
sampler2D thirdSampler { Texture = thirdTexture; MinFilter = LINEAR; MagFilter = LINEAR; MipFilter = LINEAR; }
sampler2D fourthSampler { Texture = fourthTexture; MinFilter = LINEAR; MagFilter = LINEAR; MipFilter = LINEAR; }
sampler2D fifthSampler { Texture = fifthTexture; MinFilter = LINEAR; MagFilter = LINEAR; MipFilter = LINEAR; }
sampler2D sixthSampler { Texture = sixthTexture; MinFilter = LINEAR; MagFilter = LINEAR; MipFilter = LINEAR; }
sampler2D texelSampler { Texture = firstTexture; MinFilter = POINT; MagFilter = POINT; MipFilter = NONE; }

common {
    const float kMiddleGrey = 0.18;
    const float kWhiteCutoff = 0.8;

    // Normal density with standard deviation 2 at offsets 0 to 6; the 13 taps sum to 0.998975.
    const float kWeights[7] = float[7](0.199471, 0.176033, 0.120985, 0.064759, 0.026995, 0.008764, 0.002216);

    vec4 Blur13(vec2 uv, vec2 step) {
        vec4 sum = vec4(0.0);
        for (int i = -6; i <= 6; ++i) sum += texture(firstSampler, uv + float(i) * step) * kWeights[abs(i)];
        return sum;
    }

    vec3 Bright(vec3 c) {
        c *= kMiddleGrey / (Luminance + 0.001);
        c *= 1.0 + c / (kWhiteCutoff * kWhiteCutoff);
        c = max(c - 5.0, 0.0);
        return c / (10.0 + c);
    }

    // In 8-bit steps, as an 8-bit target holds it.
    vec3 Bright8(vec3 c) { return floor(Bright(c) * 255.0 + 0.5); }
}

pixel VerticalBlur { oColor = Blur13(vTexCoord0.xy, vec2(0.0, verticalStepSize)); }
pixel HorizontalBlur { oColor = Blur13(vTexCoord0.xy, vec2(horizontalStepSize, 0.0)); }

pixel Merge {
    vec3 t1 = texture(firstSampler, vTexCoord0.xy).rgb;
    vec3 t2 = texture(secondSampler, vTexCoord0.xy).rgb;
    vec3 t3 = texture(thirdSampler, vTexCoord0.xy).rgb;
    vec3 t4 = texture(fourthSampler, vTexCoord0.xy).rgb;
    vec3 c = t1 * (4.0 - blur) + (t2 + t3 + t4) * blur;
    oColor = vec4(c / 4.0 * (1.0 + blur), 1.0);
}

pixel BrightPass { oColor = vec4(Bright(texture(firstSampler, vTexCoord0.xy).rgb), 1.0); }

// The bright pass at half size: each pixel is what a linear read at the shared corner of the four texels it
// covers takes from a full-size bright target. That read mixes 8-bit texels along u, then along v, each
// halfway mix rounded up.
pixel HalfBrightPass {
    vec2 d = 0.5 / vec2(textureSize(texelSampler, 0));
    vec2 uv = vTexCoord0.xy;
    vec3 near = ceil((Bright8(texture(texelSampler, uv + vec2(-d.x, -d.y)).rgb) +
                      Bright8(texture(texelSampler, uv + vec2(d.x, -d.y)).rgb)) / 2.0);
    vec3 far = ceil((Bright8(texture(texelSampler, uv + vec2(-d.x, d.y)).rgb) +
                     Bright8(texture(texelSampler, uv + vec2(d.x, d.y)).rgb)) / 2.0);
    oColor = vec4(ceil((near + far) / 2.0) / 255.0, 1.0);
}

// A level's source at the level's size: each pixel is the linear read at its centre, halfway between four
// texels of a source twice as large, which is what a vertical blur tap reads there through the same sampler.
pixel Halve { oColor = texture(firstSampler, vTexCoord0.xy); }

technique vertical_blur { pass p0 { pixel = VerticalBlur; } }
technique halve { pass p0 { pixel = Halve; } }
technique horizontal_blur { pass p0 { pixel = HorizontalBlur; } }
technique merge { pass p0 { pixel = Merge; } }
technique bright_pass { pass p0 { pixel = BrightPass; } }
technique half_bright_pass { pass p0 { pixel = HalfBrightPass; } }
