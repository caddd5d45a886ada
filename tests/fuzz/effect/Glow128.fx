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

pixel BrightPass {
    vec3 c = texture(firstSampler, vTexCoord0.xy).rgb;
    c *= kMiddleGrey / (Luminance + 0.001);
    c *= 1.0 + c / (kWhiteCutoff * kWhiteCutoff);
    c = max(c - 5.0, 0.0);
    c /= 10.0 + c;
    oColor = vec4(c, 1.0);
}

technique vertical_blur { pass p0 { pixel = VerticalBlur; } }
technique horizontal_blur { pass p0 { pixel = HorizontalBlur; } }
technique merge { pass p0 { pixel = Merge; } }
technique bright_pass { pass p0 { pixel = BrightPass; } }
