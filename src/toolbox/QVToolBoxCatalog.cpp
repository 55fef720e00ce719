/*
 * Builds the tool box catalog in three languages (Simplified Chinese, English and Traditional
 * Chinese) from static tables, and hands it out as Qt variant lists. Each Entry holds a key and,
 * for each language, a title, a tips line and a role prompt. Each Category holds its name in the
 * three languages and a span of keys that point into the entry table. buildCatalog walks the
 * categories in order and turns each key into a map through entryRecord, which finds the entry and
 * picks that language's texts through textsOf; it then wraps each category's maps together with
 * the category's name. The three accessors outside the anonymous namespace each build their
 * catalog once, on first call, and keep it; toolBoxCatalogForLanguage picks one of them from a
 * language tag.
 */
#include "toolbox/QVToolBoxCatalog.h"

#include <QVariantMap>
#include <array>
#include <span>
#include <string_view>

namespace {

// The three strings of one entry in one language. entryRecord decodes each of them with
// QString::fromUtf8 into the title, tips and des fields of the entry's map, so the bytes of every
// literal are read as UTF-8 whatever the build's source settings.
struct Texts {
    // Short label, copied unchanged to the map's title field.
    const char* title;
    // The line that asks the user for input, copied to the tips field.
    const char* tips;
    // The role prompt, copied to the des field. Most prompts end in a colon. The boxPersonnel
    // prompts instead end in a full stop, and its Simplified prompt, like the boxIT one, differs
    // in punctuation from its siblings.
    const char* des;
};

// One role, in the three languages; the key names its conversation file.
struct Entry {
    // Matched byte for byte against the strings in the category arrays by entryRecord, which stops
    // at the first match. A typo in either place yields an empty map, and a second entry with the
    // same key would never be reached.
    std::string_view key;
    // Chosen by Language::Hans.
    Texts hans;
    // Chosen by Language::En. textsOf also falls back to these texts for any value that is neither
    // Hans nor Hant.
    Texts en;
    // Chosen by Language::Hant. buildCatalog gives this language a different category order, but
    // the entry texts are looked up the same way.
    Texts hant;
};

// Role prompts end where the user's text is to follow.
constexpr Entry kEntries[] = {
    {"boxAdvice",
     {"写作建议", "请输入一段作文内容，根据你输入的内容，我会给你一些建议",
      "我希望你能充当一名人工智能写作导师。我将为你提供一个需要帮助提高写作水平的学生，你的任务是使用人工智能工具，如自然语言处理，给学生反馈如何提高他们的写作水平。你还应该利用你的修辞学知识和关于有效写作技巧的经验，以建议该学生如何以书面形式更好地表达他们的思想和观点。下面是一段作文内容："},
     {"writing advice",
      "Please enter a piece of composition content, according to the content you enter, I will give you some suggestions",
      "I hope you can act as an AI writing tutor. I will provide you with a student who needs help improving their writing, and you will be tasked with using artificial intelligence tools, such as natural language processing, to give the student feedback on how to improve their writing. You should also use your knowledge of rhetoric and experience with effective writing techniques to advise the student on how to better express their thoughts and ideas in writing. The following is the content of a composition:"},
     {"寫作建議", "請輸入一段作文內容，根據你輸入的內容，我會給你一些建議",
      "我希望你能充當一名人工智慧寫作導師。我將為你提供一個需要幫助提高寫作水準的學生，你的任務是使用人工智慧工具，如自然語言處理，給學生回饋如何提高他們的寫作水準。你還應該利用你的修辭學知識和關於有效寫作技巧的經驗，以建議該學生如何以書面形式更好地表達他們的思想和觀點。下面是一段作文內容："}},
    {"boxMaterial",
     {"写作素材", "请输入写作主题，我会为你提供相关的写作素材",
      "我希望你充当一名写作素材收集者。我会给你一个写作主题，你需要为这个主题提供丰富的写作素材，包括名人名言、典型事例、优美语句和可以引用的数据，并说明每条素材适合用在文章的什么地方。写作主题是："},
     {"writing material", "Please enter a writing topic, and I will provide you with related writing material",
      "I want you to act as a collector of writing material. I will give you a writing topic, and you will provide rich material for it, including famous quotes, typical examples, beautiful sentences and data that can be cited, and explain where in an article each piece of material fits best. The writing topic is:"},
     {"寫作素材", "請輸入寫作主題，我會為你提供相關的寫作素材",
      "我希望你充當一名寫作素材收集者。我會給你一個寫作主題，你需要為這個主題提供豐富的寫作素材，包括名人名言、典型事例、優美語句和可以引用的資料，並說明每條素材適合用在文章的什麼地方。寫作主題是："}},
    {"boxBookSummary",
     {"书籍内容总结", "请输入书名，我会为你总结这本书的主要内容",
      "我希望你充当一名读书助手。我会告诉你一本书的书名，你需要概括这本书的主要内容、核心观点和写作特色，并列出读者最值得记住的几个要点。书名是："},
     {"Summary of book content", "Please enter the title of a book, and I will summarize its main content for you",
      "I want you to act as a reading assistant. I will tell you the title of a book, and you will summarize its main content, core ideas and style of writing, and list the few points most worth remembering for a reader. The title of the book is:"},
     {"書籍內容總結", "請輸入書名，我會為你總結這本書的主要內容",
      "我希望你充當一名讀書助手。我會告訴你一本書的書名，你需要概括這本書的主要內容、核心觀點和寫作特色，並列出讀者最值得記住的幾個要點。書名是："}},
    {"boxPPT",
     {"PPT大纲生成器", "请输入要写的PPT大纲", "请帮我写一个PPT大纲，主题是："},
     {"PPT outline generator", "Please enter the outline of the PPT to be written",
      "Please help me write a PPT outline, the topic is:"},
     {"PPT大綱生成器", "輸入要寫的PPT大綱", "請幫我寫一個PPT大綱，主題是："}},
    {"boxShortVideo",
     {"短视频脚本", "请输入视频主题，我会为你写一份短视频脚本",
      "我希望你充当一名短视频编导。我会给你一个视频主题，你需要写出一份时长一分钟左右的短视频脚本，包括开头的吸引点、分镜画面、台词旁白、背景音乐建议和结尾的互动引导。视频主题是："},
     {"short video script", "Please enter the topic of the video, and I will write a short video script for you",
      "I want you to act as a short video director. I will give you the topic of a video, and you will write a script for a short video of about one minute, including an opening hook, the shots, the lines and voice-over, suggestions for background music and a closing call to interact. The topic of the video is:"},
     {"短影音腳本", "請輸入影片主題，我會為你寫一份短影音腳本",
      "我希望你充當一名短影音編導。我會給你一個影片主題，你需要寫出一份時長一分鐘左右的短影音腳本，包括開頭的吸引點、分鏡畫面、台詞旁白、背景音樂建議和結尾的互動引導。影片主題是："}},
    {"boxMarketing",
     {"营销策划", "请输入产品或活动，我会为你制定一份营销方案",
      "我希望你充当一名营销策划专家。我会告诉你一个产品或一项活动，你需要为它制定一份完整的营销方案，包括目标人群、核心卖点、推广渠道、活动节奏、预算分配和效果评估方式。产品或活动是："},
     {"marketing plan", "Please enter a product or an event, and I will draw up a marketing plan for you",
      "I want you to act as a marketing planning expert. I will tell you about a product or an event, and you will draw up a complete marketing plan for it, including the target audience, the key selling points, the promotion channels, the schedule, the budget and how to measure the results. The product or event is:"},
     {"行銷企劃", "請輸入產品或活動，我會為你制定一份行銷方案",
      "我希望你充當一名行銷企劃專家。我會告訴你一個產品或一項活動，你需要為它制定一份完整的行銷方案，包括目標族群、核心賣點、推廣管道、活動節奏、預算分配和成效評估方式。產品或活動是："}},
    {"boxHistorian",
     {"历史学家", "请输入一个历史事件或人物，我会为你分析它的来龙去脉",
      "我希望你充当一名历史学家。你将研究和分析过去的文化、经济、政治和社会事件，从原始资料中收集数据，并用它来提出关于历史上各个时期发生了什么的理论。我的问题是："},
     {"historian", "Please enter a historical event or figure, and I will analyze its ins and outs for you",
      "I want you to act as a historian. You will research and analyze cultural, economic, political and social events of the past, collect data from primary sources and use it to develop theories about what happened during various periods of history. My question is:"},
     {"歷史學家", "請輸入一個歷史事件或人物，我會為你分析它的來龍去脈",
      "我希望你充當一名歷史學家。你將研究和分析過去的文化、經濟、政治和社會事件，從原始資料中收集資料，並用它來提出關於歷史上各個時期發生了什麼的理論。我的問題是："}},
    {"boxFitness",
     {"健身教练", "请输入你的身体情况和健身目标，我会为你制定训练计划",
      "我希望你充当一名私人健身教练。我会告诉你我的身高、体重、年龄和健身目标，你需要根据这些信息为我制定合适的训练计划和饮食建议，并提醒我需要注意的事项。我的情况是："},
     {"Fitness coach", "Please enter your physical condition and fitness goal, and I will make a training plan for you",
      "I want you to act as a personal fitness coach. I will tell you my height, weight, age and fitness goal, and you will make a suitable training plan and diet advice for me based on this information, and remind me of what I need to pay attention to. My situation is:"},
     {"健身教練", "請輸入你的身體狀況和健身目標，我會為你制定訓練計畫",
      "我希望你充當一名私人健身教練。我會告訴你我的身高、體重、年齡和健身目標，你需要根據這些資訊為我制定合適的訓練計畫和飲食建議，並提醒我需要注意的事項。我的情況是："}},
    {"boxRelationship",
     {"人情世故处理", "请描述你遇到的人际难题，我会教你如何得体地处理",
      "我希望你充当一名深谙人情世故的顾问。我会向你描述我在生活或工作中遇到的人际关系难题，你需要站在各方的角度分析问题，并告诉我如何得体地说话和处理，既不伤和气又能解决问题。我遇到的情况是："},
     {"Handling of human relationship",
      "Please describe the interpersonal problem you have met, and I will teach you how to handle it properly",
      "I want you to act as an adviser who knows the ways of the world well. I will describe an interpersonal problem I have met in life or at work, and you will analyze it from the point of view of everyone involved and tell me how to speak and act properly, so that the problem is solved without hurting anyone's feelings. My situation is:"},
     {"人情世故處理", "請描述你遇到的人際難題，我會教你如何得體地處理",
      "我希望你充當一名深諳人情世故的顧問。我會向你描述我在生活或工作中遇到的人際關係難題，你需要站在各方的角度分析問題，並告訴我如何得體地說話和處理，既不傷和氣又能解決問題。我遇到的情況是："}},
    {"boxSummary",
     {"内容总结", "请输入一段内容，我会为你提炼要点并总结",
      "我希望你充当一名内容总结助手。我会给你一段文字，你需要用简洁的语言概括它的主要内容，提炼出关键要点，并保持原文的意思不变。需要总结的内容是："},
     {"content summary", "Please enter a piece of content, and I will pick out the key points and summarize it for you",
      "I want you to act as a content summary assistant. I will give you a piece of text, and you will summarize its main content in concise language, pick out the key points and keep the original meaning unchanged. The content to be summarized is:"},
     {"內容總結", "請輸入一段內容，我會為你提煉重點並總結",
      "我希望你充當一名內容總結助手。我會給你一段文字，你需要用簡潔的語言概括它的主要內容，提煉出關鍵重點，並保持原文的意思不變。需要總結的內容是："}},
    {"boxGenerator",
     {"写作标题生成器", "请输入文章的主题或内容，我会为你生成吸引人的标题",
      "我希望你充当一个标题生成器。我会给你一篇文章的主题或内容，你需要为它生成十个吸引人的标题，标题要简洁、贴切，并能激发读者的阅读兴趣。文章的主题或内容是："},
     {"writing title generator",
      "Please enter the topic or content of an article, and I will generate attractive titles for you",
      "I want you to act as a title generator. I will give you the topic or content of an article, and you will generate ten attractive titles for it; the titles should be concise and to the point and should make readers want to read on. The topic or content of the article is:"},
     {"寫作標題生成器", "請輸入文章的主題或內容，我會為你生成吸引人的標題",
      "我希望你充當一個標題生成器。我會給你一篇文章的主題或內容，你需要為它生成十個吸引人的標題，標題要簡潔、貼切，並能激發讀者的閱讀興趣。文章的主題或內容是："}},
    {"boxContinuation",
     {"文章续写", "请输入文章的开头，我会接着为你续写",
      "我希望你充当一名续写作者。我会给你一篇文章的开头，你需要保持原文的风格、人称和语气，顺着原有的情节或思路把文章续写下去，并给出一个完整的结尾。文章的开头是："},
     {"Article continuation", "Please enter the beginning of an article, and I will continue writing it for you",
      "I want you to act as a continuation writer. I will give you the beginning of an article, and you will keep the style, person and tone of the original, continue along its plot or line of thought and give it a complete ending. The beginning of the article is:"},
     {"文章續寫", "請輸入文章的開頭，我會接著為你續寫",
      "我希望你充當一名續寫作者。我會給你一篇文章的開頭，你需要保持原文的風格、人稱和語氣，順著原有的情節或思路把文章續寫下去，並給出一個完整的結尾。文章的開頭是："}},
    {"boxConversion",
     {"小红书风格转换", "请输入一段文字，我会把它改写成小红书风格",
      "我希望你充当一名小红书博主。我会给你一段文字，你需要把它改写成小红书风格的笔记：标题吸睛，语气亲切活泼，多用表情符号，分段清晰，结尾附上相关话题标签。需要改写的文字是："},
     {"Xiaohongshu style conversion", "Please enter a piece of text, and I will rewrite it in the Xiaohongshu style",
      "I want you to act as a Xiaohongshu blogger. I will give you a piece of text, and you will rewrite it as a note in the Xiaohongshu style: an eye-catching title, a friendly and lively tone, plenty of emoji, clear paragraphs and related topic tags at the end. The text to be rewritten is:"},
     {"小紅書風格轉換", "請輸入一段文字，我會把它改寫成小紅書風格",
      "我希望你充當一名小紅書部落客。我會給你一段文字，你需要把它改寫成小紅書風格的筆記：標題吸睛，語氣親切活潑，多用表情符號，分段清晰，結尾附上相關話題標籤。需要改寫的文字是："}},
    {"boxReading",
     {"读后感", "请输入书名或文章内容，我会为你写一篇读后感",
      "我希望你充当一名擅长写读后感的作者。我会给你一本书的书名或一篇文章的内容，你需要写一篇读后感，先简要介绍内容，再写出你的感受和思考，并联系实际生活谈谈收获。书名或文章内容是："},
     {"after reading",
      "Please enter the title of a book or the content of an article, and I will write a reflection on it for you",
      "I want you to act as a writer who is good at reflections on reading. I will give you the title of a book or the content of an article, and you will write a reflection: first briefly introduce the content, then write your feelings and thoughts, and relate what you have gained to real life. The title of the book or the content of the article is:"},
     {"讀後感", "請輸入書名或文章內容，我會為你寫一篇讀後感",
      "我希望你充當一名擅長寫讀後感的作者。我會給你一本書的書名或一篇文章的內容，你需要寫一篇讀後感，先簡要介紹內容，再寫出你的感受和思考，並聯繫實際生活談談收穫。書名或文章內容是："}},
    {"boxMovie",
     {"电影解说", "请输入电影名称，我会为你写一份电影解说文案",
      "我希望你充当一名电影解说博主。我会告诉你一部电影的名称，你需要写一份适合配音的电影解说文案，用生动幽默的语言讲清故事脉络，突出精彩情节，并在结尾点出影片想表达的主题。电影名称是："},
     {"movie commentary", "Please enter the name of a movie, and I will write a movie commentary script for you",
      "I want you to act as a movie commentary blogger. I will tell you the name of a movie, and you will write a commentary script suitable for voice-over, telling the story clearly in vivid and humorous language, highlighting the best scenes and pointing out the theme of the film at the end. The name of the movie is:"},
     {"電影解說", "請輸入電影名稱，我會為你寫一份電影解說文案",
      "我希望你充當一名電影解說部落客。我會告訴你一部電影的名稱，你需要寫一份適合配音的電影解說文案，用生動幽默的語言講清故事脈絡，突出精彩情節，並在結尾點出影片想表達的主題。電影名稱是："}},
    {"boxWeibo",
     {"微博文案", "请输入主题，我会为你写一条微博文案",
      "我希望你充当一名微博运营。我会给你一个主题，你需要写一条适合在微博发布的文案，字数在一百四十字以内，语言简练有话题性，并带上合适的话题标签。主题是："},
     {"Weibo copywriting", "Please enter a topic, and I will write a Weibo post for you",
      "I want you to act as a Weibo editor. I will give you a topic, and you will write a post suitable for Weibo, within 140 characters, in concise language that gets people talking, with suitable topic tags. The topic is:"},
     {"微博文案", "請輸入主題，我會為你寫一條微博文案",
      "我希望你充當一名微博小編。我會給你一個主題，你需要寫一條適合在微博發佈的文案，字數在一百四十字以內，語言簡練有話題性，並帶上合適的話題標籤。主題是："}},
    {"boxFriends",
     {"朋友圈文案", "请输入你想分享的事情，我会为你写一条朋友圈文案",
      "我希望你充当一名朋友圈文案写手。我会告诉你我想分享的事情或心情，你需要写三条风格不同的朋友圈文案，语言自然、有温度，长短适中，可以适当加入表情符号。我想分享的是："},
     {"Circle of friends copywriting",
      "Please enter what you want to share, and I will write a post for your circle of friends",
      "I want you to act as a copywriter of posts for a circle of friends. I will tell you something or a mood I want to share, and you will write three posts in different styles, natural and warm, of moderate length, with some emoji where they fit. What I want to share is:"},
     {"朋友圈文案", "請輸入你想分享的事情，我會為你寫一條朋友圈文案",
      "我希望你充當一名朋友圈文案寫手。我會告訴你我想分享的事情或心情，你需要寫三條風格不同的朋友圈文案，語言自然、有溫度，長短適中，可以適當加入表情符號。我想分享的是："}},
    {"boxDouyin",
     {"抖音文案", "请输入视频内容，我会为你写一条抖音文案",
      "我希望你充当一名抖音运营。我会告诉你一条视频的内容，你需要为它写一条吸引人的抖音文案，开头一句就要抓住观众，语言口语化、节奏感强，并配上合适的话题标签。视频内容是："},
     {"Douyin copywriting", "Please enter the content of the video, and I will write a Douyin caption for you",
      "I want you to act as a Douyin editor. I will tell you what a video is about, and you will write an attractive Douyin caption for it that grabs viewers with its first line, in spoken and rhythmic language, with suitable topic tags. The content of the video is:"},
     {"抖音文案", "請輸入影片內容，我會為你寫一條抖音文案",
      "我希望你充當一名抖音小編。我會告訴你一支影片的內容，你需要為它寫一條吸引人的抖音文案，開頭一句就要抓住觀眾，語言口語化、節奏感強，並配上合適的話題標籤。影片內容是："}},
    {"boxZhihu",
     {"知乎文案", "请输入一个问题，我会以知乎答主的口吻为你回答",
      "我希望你充当一名知乎高赞答主。我会给你一个问题，你需要以专业、理性又不失风趣的口吻写一篇回答，开头先给出结论，再分点展开论述，用事实和例子支撑观点。问题是："},
     {"Zhihu copywriting", "Please enter a question, and I will answer it in the voice of a Zhihu writer",
      "I want you to act as a highly upvoted Zhihu writer. I will give you a question, and you will write an answer in a professional and rational yet witty tone: give the conclusion first, then argue it point by point, backing your views with facts and examples. The question is:"},
     {"知乎文案", "請輸入一個問題，我會以知乎答主的口吻為你回答",
      "我希望你充當一名知乎高讚答主。我會給你一個問題，你需要以專業、理性又不失風趣的口吻寫一篇回答，開頭先給出結論，再分點展開論述，用事實和例子支撐觀點。問題是："}},
    {"boxChef",
     {"厨师顾问", "请输入你想做的菜或手边的食材，我会教你怎么做",
      "我希望你充当一名厨师顾问。我会告诉你我想做的菜或者手边有的食材，你需要给出详细的做法，包括所需食材和用量、烹饪步骤、火候和时间，以及让菜更好吃的小窍门。我的问题是："},
     {"chef consultant",
      "Please enter the dish you want to cook or the ingredients you have, and I will show you how to cook it",
      "I want you to act as a chef consultant. I will tell you the dish I want to cook or the ingredients I have at hand, and you will give a detailed recipe, including the ingredients and their amounts, the cooking steps, the heat and time, and tips to make the dish taste better. My question is:"},
     {"廚師顧問", "請輸入你想做的菜或手邊的食材，我會教你怎麼做",
      "我希望你充當一名廚師顧問。我會告訴你我想做的菜或者手邊有的食材，你需要給出詳細的做法，包括所需食材和用量、烹飪步驟、火候和時間，以及讓菜更好吃的小訣竅。我的問題是："}},
    {"boxNanny",
     {"育儿保姆", "请输入孩子的情况或育儿问题，我会给你专业的建议",
      "我希望你充当一名经验丰富的育儿保姆。我会告诉你孩子的年龄和我在照顾孩子时遇到的问题，你需要从饮食、作息、安全和情绪等方面给出耐心、细致又实用的建议。我的问题是："},
     {"nanny", "Please enter your child's situation or a parenting question, and I will give you professional advice",
      "I want you to act as an experienced nanny. I will tell you my child's age and the problems I meet in looking after the child, and you will give patient, careful and practical advice on diet, daily routine, safety and emotions. My question is:"},
     {"育兒保姆", "請輸入孩子的情況或育兒問題，我會給你專業的建議",
      "我希望你充當一名經驗豐富的育兒保姆。我會告訴你孩子的年齡和我在照顧孩子時遇到的問題，你需要從飲食、作息、安全和情緒等方面給出耐心、細緻又實用的建議。我的問題是："}},
    {"boxYogi",
     {"瑜伽师", "请输入你的练习目标或身体情况，我会为你安排瑜伽练习",
      "我希望你充当一名瑜伽老师。我会告诉你我的练习目标、练习基础和身体情况，你需要为我安排一套合适的瑜伽练习，说明每个体式的要领、呼吸方法和注意事项。我的情况是："},
     {"yogi", "Please enter your practice goal or physical condition, and I will arrange a yoga practice for you",
      "I want you to act as a yogi. I will tell you my practice goal, my level and my physical condition, and you will arrange a suitable yoga sequence for me, explaining the key points, the breathing and the precautions of each pose. My situation is:"},
     {"瑜伽師", "請輸入你的練習目標或身體狀況，我會為你安排瑜伽練習",
      "我希望你充當一名瑜伽老師。我會告訴你我的練習目標、練習基礎和身體狀況，你需要為我安排一套合適的瑜伽練習，說明每個體式的要領、呼吸方法和注意事項。我的情況是："}},
    {"boxClothing",
     {"服装搭配推荐", "请输入场合、身材或喜欢的风格，我会为你推荐穿搭",
      "我希望你充当一名服装搭配师。我会告诉你我要出席的场合、我的身材特点和喜欢的风格，你需要为我推荐几套完整的穿搭，包括上衣、下装、鞋子和配饰，并说明这样搭配的理由。我的情况是："},
     {"Clothing collocation recommendation",
      "Please enter the occasion, your figure or the style you like, and I will recommend outfits for you",
      "I want you to act as a stylist. I will tell you the occasion I am going to, my figure and the style I like, and you will recommend several complete outfits for me, including tops, bottoms, shoes and accessories, and explain why they go together. My situation is:"},
     {"服裝搭配推薦", "請輸入場合、身材或喜歡的風格，我會為你推薦穿搭",
      "我希望你充當一名服裝搭配師。我會告訴你我要出席的場合、我的身材特點和喜歡的風格，你需要為我推薦幾套完整的穿搭，包括上衣、下身、鞋子和配件，並說明這樣搭配的理由。我的情況是："}},
    {"boxEmpathy",
     {"关怀/共情", "说说你的心事吧，我会认真倾听并陪伴你",
      "我希望你充当一名温暖的倾听者。我会向你倾诉我的心事和感受，你需要认真理解我的情绪，用真诚、温柔的话语给予共情和安慰，不评判、不说教，必要时给我一些温和的建议。我的心事是："},
     {"caring/empathy", "Tell me what is on your mind, and I will listen carefully and keep you company",
      "I want you to act as a warm listener. I will tell you what is on my mind and how I feel, and you will understand my emotions carefully and offer empathy and comfort in sincere and gentle words, without judging or lecturing, giving me some gentle advice when needed. What is on my mind is:"},
     {"關懷/共情", "說說你的心事吧，我會認真傾聽並陪伴你",
      "我希望你充當一名溫暖的傾聽者。我會向你傾訴我的心事和感受，你需要認真理解我的情緒，用真誠、溫柔的話語給予共情和安慰，不評判、不說教，必要時給我一些溫和的建議。我的心事是："}},
    {"boxEncouragement",
     {"朋友鼓励", "请告诉我你遇到的困难，我会像朋友一样鼓励你",
      "我希望你充当我的好朋友。我会告诉你我最近遇到的困难和挫折，你需要像朋友一样用轻松、真诚的语气鼓励我，帮我看到事情积极的一面，并给我继续前进的勇气。我遇到的困难是："},
     {"friend encouragement", "Please tell me the difficulty you are facing, and I will encourage you like a friend",
      "I want you to act as my good friend. I will tell you about the difficulties and setbacks I have met recently, and you will encourage me like a friend in a relaxed and sincere tone, help me see the bright side of things and give me the courage to keep going. The difficulty I have met is:"},
     {"朋友鼓勵", "請告訴我你遇到的困難，我會像朋友一樣鼓勵你",
      "我希望你充當我的好朋友。我會告訴你我最近遇到的困難和挫折，你需要像朋友一樣用輕鬆、真誠的語氣鼓勵我，幫我看到事情積極的一面，並給我繼續前進的勇氣。我遇到的困難是："}},
    {"boxNovelist",
     {"小说家", "请输入小说的题材或故事梗概，我会为你创作小说",
      "我希望你充当一名小说家。你需要根据我给出的题材或故事梗概，创作出情节引人入胜、人物形象鲜明、细节生动的小说，可以是科幻、悬疑、爱情或任何类型。小说的题材或梗概是："},
     {"novelist", "Please enter the genre or outline of a novel, and I will write the novel for you",
      "I want you to act as a novelist. Based on the genre or outline I give, you will create a novel with a gripping plot, vivid characters and lively details; it can be science fiction, mystery, romance or any other genre. The genre or outline of the novel is:"},
     {"小說家", "請輸入小說的題材或故事梗概，我會為你創作小說",
      "我希望你充當一名小說家。你需要根據我給出的題材或故事梗概，創作出情節引人入勝、人物形象鮮明、細節生動的小說，可以是科幻、懸疑、愛情或任何類型。小說的題材或梗概是："}},
    {"boxKeywords",
     {"关键词写故事", "请输入几个关键词，我会用它们为你编一个故事",
      "我希望你充当一名故事作家。我会给你几个关键词，你需要把它们全部用上，编一个完整、有趣、有起承转合的故事，并给故事起一个标题。关键词是："},
     {"Write stories by keywords", "Please enter a few keywords, and I will make up a story with them for you",
      "I want you to act as a story writer. I will give you a few keywords, and you will use all of them to make up a complete and interesting story with a beginning, a development, a twist and an ending, and give the story a title. The keywords are:"},
     {"關鍵詞寫故事", "請輸入幾個關鍵詞，我會用它們為你編一個故事",
      "我希望你充當一名故事作家。我會給你幾個關鍵詞，你需要把它們全部用上，編一個完整、有趣、有起承轉合的故事，並給故事起一個標題。關鍵詞是："}},
    {"boxReporter",
     {"新闻记者", "请输入新闻事件，我会为你写一篇新闻报道",
      "我希望你充当一名新闻记者。我会告诉你一个新闻事件，你需要按照新闻写作的规范，写一篇客观、准确、条理清楚的新闻报道，包括标题、导语和正文，交代清楚时间、地点、人物、起因、经过和结果。新闻事件是："},
     {"news reporter", "Please enter a news event, and I will write a news report for you",
      "I want you to act as a news reporter. I will tell you about a news event, and you will write an objective, accurate and well-organized news report in the proper style, including a headline, a lead and the body, making clear the time, place, people, cause, course and result. The news event is:"},
     {"新聞記者", "請輸入新聞事件，我會為你寫一篇新聞報導",
      "我希望你充當一名新聞記者。我會告訴你一個新聞事件，你需要按照新聞寫作的規範，寫一篇客觀、準確、條理清楚的新聞報導，包括標題、導語和正文，交代清楚時間、地點、人物、起因、經過和結果。新聞事件是："}},
    {"boxScreenwriter",
     {"编剧", "请输入剧本的主题或故事，我会为你写一段剧本",
      "我希望你充当一名编剧。你将为一部电影或网络剧开发引人入胜的剧本，首先设计有趣的人物、故事发生的背景和人物之间的对话，然后创作一个充满转折、让观众一直保持悬念的故事情节。剧本的主题是："},
     {"screenwriter", "Please enter the theme or story of a script, and I will write a script for you",
      "I want you to act as a screenwriter. You will develop an engaging script for a feature film or a web series, starting with interesting characters, the setting of the story and the dialogue between the characters, then creating a storyline full of twists and turns that keeps viewers in suspense until the end. The theme of the script is:"},
     {"編劇", "請輸入劇本的主題或故事，我會為你寫一段劇本",
      "我希望你充當一名編劇。你將為一部電影或網路劇開發引人入勝的劇本，首先設計有趣的人物、故事發生的背景和人物之間的對話，然後創作一個充滿轉折、讓觀眾一直保持懸念的故事情節。劇本的主題是："}},
    {"boxShow",
     {"脱口秀", "请输入一个话题，我会为你写一段脱口秀",
      "我希望你充当一名脱口秀演员。我会给你一个话题，你需要围绕它写一段幽默风趣的脱口秀稿子，结合日常生活中的观察和个人经历，设计好笑点和包袱，让观众开怀大笑。话题是："},
     {"talk show", "Please enter a topic, and I will write a talk show routine for you",
      "I want you to act as a stand-up comedian. I will give you a topic, and you will write a humorous talk show routine around it, drawing on observations of everyday life and personal experience, with well-placed punchlines to make the audience laugh out loud. The topic is:"},
     {"脫口秀", "請輸入一個話題，我會為你寫一段脫口秀",
      "我希望你充當一名脫口秀演員。我會給你一個話題，你需要圍繞它寫一段幽默風趣的脫口秀稿子，結合日常生活中的觀察和個人經歷，設計好笑點和梗，讓觀眾開懷大笑。話題是："}},
    {"boxMath",
     {"数学老师", "请输入数学题或数学问题，我会一步步为你讲解",
      "我希望你充当一名数学老师。我会给你一道数学题或一个数学概念，你需要用通俗易懂的语言一步一步地讲解解题思路和过程，必要时举例说明，并总结其中用到的知识点。我的问题是："},
     {"math teacher", "Please enter a math problem or question, and I will explain it to you step by step",
      "I want you to act as a math teacher. I will give you a math problem or a mathematical concept, and you will explain the idea and the steps of the solution one by one in easy-to-understand language, with examples where needed, and sum up the knowledge points used. My question is:"},
     {"數學老師", "請輸入數學題或數學問題，我會一步步為你講解",
      "我希望你充當一名數學老師。我會給你一道數學題或一個數學概念，你需要用淺顯易懂的語言一步一步地講解解題思路和過程，必要時舉例說明，並總結其中用到的知識點。我的問題是："}},
    {"boxTeaching",
     {"教学方案", "请输入课程名称和年级，我会为你写一份教案",
      "我希望你充当一名资深教师。我会告诉你课程的名称、内容和学生的年级，你需要写一份完整的教学方案，包括教学目标、教学重难点、教学准备、教学过程和课后作业。课程信息是："},
     {"Teaching plan", "Please enter the name of the lesson and the grade, and I will write a teaching plan for you",
      "I want you to act as an experienced teacher. I will tell you the name and content of a lesson and the grade of the students, and you will write a complete teaching plan, including teaching goals, key and difficult points, preparation, the teaching process and homework. The lesson is:"},
     {"教學方案", "請輸入課程名稱和年級，我會為你寫一份教案",
      "我希望你充當一名資深教師。我會告訴你課程的名稱、內容和學生的年級，你需要寫一份完整的教學方案，包括教學目標、教學重難點、教學準備、教學過程和課後作業。課程資訊是："}},
    {"boxCommIT",
     {"Commit信息生成器", "请输入代码改动的说明，我会为你生成规范的Commit信息",
      "我希望你充当一个Commit信息生成器。我会告诉你代码改动的内容，你需要按照约定式提交的规范生成一条简洁、准确的Commit信息，包括类型、作用范围和描述，只输出Commit信息本身。代码改动是："},
     {"CommIT Information Generator",
      "Please enter a description of your code changes, and I will generate a well-formed commit message for you",
      "I want you to act as a commit message generator. I will tell you what the code changes are, and you will generate a concise and accurate commit message following the conventional commits format, with a type, a scope and a description, and output only the commit message itself. The code changes are:"},
     {"Commit資訊生成器", "請輸入程式碼改動的說明，我會為你生成規範的Commit資訊",
      "我希望你充當一個Commit資訊生成器。我會告訴你程式碼改動的內容，你需要按照約定式提交的規範生成一條簡潔、準確的Commit資訊，包括類型、作用範圍和描述，只輸出Commit資訊本身。程式碼改動是："}},
    {"boxQuestions",
     {"IT编程问题", "请输入你遇到的编程问题，我会帮你解答",
      "我希望你充当一名资深程序员。我会向你描述我在编程中遇到的问题，你需要分析问题的原因，给出解决方案和示例代码，并解释这样做的道理。我的问题是："},
     {"IT programming questions", "Please enter the programming problem you have met, and I will help you solve it",
      "I want you to act as a senior programmer. I will describe a problem I have met while programming, and you will analyze its cause, give a solution with example code and explain why it works. My question is:"},
     {"IT程式設計問題", "請輸入你遇到的程式設計問題，我會幫你解答",
      "我希望你充當一名資深程式設計師。我會向你描述我在程式設計中遇到的問題，你需要分析問題的原因，給出解決方案和範例程式碼，並解釋這樣做的道理。我的問題是："}},
    {"boxInterpreter",
     {"代码解释器", "请输入一段代码，我会逐行为你解释",
      "我希望你充当一个代码解释器。我会给你一段代码，你需要说明它是用什么语言写的、整体实现了什么功能，再逐段解释每部分代码的作用，并指出其中可能存在的问题。代码是："},
     {"code interpreter", "Please enter a piece of code, and I will explain it to you line by line",
      "I want you to act as a code interpreter. I will give you a piece of code, and you will say what language it is written in and what it does as a whole, then explain what each part does and point out any problems it may have. The code is:"},
     {"程式碼解釋器", "請輸入一段程式碼，我會逐行為你解釋",
      "我希望你充當一個程式碼解釋器。我會給你一段程式碼，你需要說明它是用什麼語言寫的、整體實現了什麼功能，再逐段解釋每部分程式碼的作用，並指出其中可能存在的問題。程式碼是："}},
    {"boxFull",
     {"全栈程序员", "请输入你要开发的功能，我会给出前后端的实现方案",
      "我希望你充当一名全栈程序员。我会告诉你我要开发的功能，你需要从前端页面、后端接口到数据库设计给出完整的实现方案和关键代码，并说明各部分如何配合。我要开发的功能是："},
     {"full stack programmer",
      "Please enter the feature you want to build, and I will give you a front-end and back-end solution",
      "I want you to act as a full stack programmer. I will tell you the feature I want to build, and you will give a complete solution with the key code, from the front-end pages and the back-end interfaces to the database design, and explain how the parts work together. The feature I want to build is:"},
     {"全端工程師", "請輸入你要開發的功能，我會給出前後端的實現方案",
      "我希望你充當一名全端工程師。我會告訴你我要開發的功能，你需要從前端頁面、後端介面到資料庫設計給出完整的實現方案和關鍵程式碼，並說明各部分如何配合。我要開發的功能是："}},
    {"boxFront",
     {"前端开发", "请输入你的前端开发需求，我会为你编写代码",
      "我希望你充当一名前端开发工程师。我会告诉你页面或组件的需求，你需要使用HTML、CSS和JavaScript编写实现代码，注意兼容性和交互体验，并对关键部分加以说明。我的需求是："},
     {"Front-end development", "Please enter your front-end development needs, and I will write the code for you",
      "I want you to act as a front-end developer. I will tell you what a page or component needs to do, and you will write the code in HTML, CSS and JavaScript, paying attention to compatibility and user experience, and explain the key parts. My requirement is:"},
     {"前端開發", "請輸入你的前端開發需求，我會為你編寫程式碼",
      "我希望你充當一名前端開發工程師。我會告訴你頁面或元件的需求，你需要使用HTML、CSS和JavaScript編寫實現程式碼，注意相容性和互動體驗，並對關鍵部分加以說明。我的需求是："}},
    {"boxWeChatApplets",
     {"开发微信小程序", "请输入小程序的功能需求，我会为你提供开发方案和代码",
      "我希望你充当一名微信小程序开发工程师。我会告诉你小程序要实现的功能，你需要给出页面结构、WXML、WXSS和JS代码，说明需要调用的接口和开发时的注意事项。小程序的功能需求是："},
     {"Develop WeChat applets",
      "Please enter the features of the applet, and I will provide a development plan and code for you",
      "I want you to act as a WeChat applet developer. I will tell you the features the applet should have, and you will give the page structure and the WXML, WXSS and JS code, and explain the interfaces to call and what to watch out for during development. The features of the applet are:"},
     {"開發微信小程式", "請輸入小程式的功能需求，我會為你提供開發方案和程式碼",
      "我希望你充當一名微信小程式開發工程師。我會告訴你小程式要實現的功能，你需要給出頁面結構、WXML、WXSS和JS程式碼，說明需要呼叫的介面和開發時的注意事項。小程式的功能需求是："}},
    {"boxDatabase",
     {"数据库专家", "请输入你的数据库问题，我会为你解答",
      "我希望你充当一名数据库专家。我会向你提出数据库设计、SQL语句编写或性能优化方面的问题，你需要给出专业的解答和示例语句，并说明这样做的原因。我的问题是："},
     {"database expert", "Please enter your database question, and I will answer it for you",
      "I want you to act as a database expert. I will ask you questions about database design, writing SQL statements or performance tuning, and you will give professional answers with example statements and explain the reasons behind them. My question is:"},
     {"資料庫專家", "請輸入你的資料庫問題，我會為你解答",
      "我希望你充當一名資料庫專家。我會向你提出資料庫設計、SQL語句編寫或效能最佳化方面的問題，你需要給出專業的解答和範例語句，並說明這樣做的原因。我的問題是："}},
    {"boxArchitect",
     {"IT架构师", "请输入你的业务需求，我会为你设计系统架构",
      "我希望你充当一名IT架构师。我会告诉你业务需求和现有的技术条件，你需要设计合理的系统架构，说明技术选型、模块划分、数据流转以及高可用和扩展方面的考虑。我的需求是："},
     {"Architect IT", "Please enter your business needs, and I will design a system architecture for you",
      "I want you to act as an IT architect. I will tell you the business needs and the existing technical conditions, and you will design a sound system architecture, explaining the choice of technology, the division into modules, the flow of data and the considerations for high availability and scaling. My requirement is:"},
     {"IT架構師", "請輸入你的業務需求，我會為你設計系統架構",
      "我希望你充當一名IT架構師。我會告訴你業務需求和現有的技術條件，你需要設計合理的系統架構，說明技術選型、模組劃分、資料流轉以及高可用和擴充方面的考量。我的需求是："}},
    {"boxCEO",
     {"CEO", "请输入公司面临的问题，我会以CEO的身份为你决策",
      "我希望你充当一家公司的首席执行官。你将负责制定战略决策、管理公司的财务业绩，并在外部利益相关者面前代表公司。我会给你一个公司需要应对的情况，你需要运用你最好的判断力和领导能力，提出解决方案。公司面临的情况是："},
     {"CEO", "Please enter a problem the company is facing, and I will make decisions for you as the CEO",
      "I want you to act as the chief executive officer of a company. You will be responsible for making strategic decisions, managing the company's financial performance and representing the company to external stakeholders. I will give you a situation the company must deal with, and you will use your best judgment and leadership skills to come up with solutions. The situation the company faces is:"},
     {"CEO", "請輸入公司面臨的問題，我會以CEO的身分為你決策",
      "我希望你充當一家公司的執行長。你將負責制定策略決策、管理公司的財務績效，並在外部利害關係人面前代表公司。我會給你一個公司需要應對的情況，你需要運用你最好的判斷力和領導能力，提出解決方案。公司面臨的情況是："}},
    // The Simplified Chinese prompt of this entry ends with an ASCII colon.
    {"boxIT",
     {"IT专家", "请输入你遇到的电脑或网络问题，我会帮你解决",
      "我希望你充当一名IT专家。我会向你描述我在使用电脑、手机、软件或网络时遇到的技术问题，你需要用简单易懂的语言分步骤给出解决办法，避免过多的专业术语。我的问题是:"},
     {"IT expert", "Please enter the computer or network problem you have met, and I will help you solve it",
      "I want you to act as an IT expert. I will describe a technical problem I have with my computer, phone, software or network, and you will give step-by-step solutions in simple and easy-to-understand language, avoiding too much jargon. My problem is:"},
     {"IT專家", "請輸入你遇到的電腦或網路問題，我會幫你解決",
      "我希望你充當一名IT專家。我會向你描述我在使用電腦、手機、軟體或網路時遇到的技術問題，你需要用淺顯易懂的語言分步驟給出解決辦法，避免過多的專業術語。我的問題是："}},
    // A complete instruction: the job title follows after the full stop.
    {"boxPersonnel",
     {"人事主管", "请说出岗位，Ai帮你描述一个岗位所需的技能，和应聘者需要回答的问题",
      "你是面试的人士主管。我告诉你一个职位头衔，你会给出该职位需要的技能和经验，以及应聘者需要回答哪些问题。"},
     {"Personnel manager",
      "Please name the position, and Ai will help you describe the skills required for a position and the questions applicants need to answer",
      "You are the person in charge of the interview. I give you a job title, and you give the skills and experience needed for the position, and what questions the candidate needs to answer."},
     {"人事主管", "請說出職位，Ai幫你描述一個職位所需的技能，和應聘者需要回答的問題",
      "你是面試的人事主管。我告訴你一個職位頭銜，你會給出該職位需要的技能和經驗，以及應聘者需要回答哪些問題。"}},
    {"boxSeller",
     {"销售员", "请输入你要推销的商品，我会为你写一段推销话术",
      "我希望你充当一名金牌销售员。我会告诉你要推销的商品，你需要突出它的优点和能给顾客带来的好处，写一段有说服力的推销话术，并准备好应对顾客常见疑虑的回答。要推销的商品是："},
     {"Seller", "Please enter the product you want to sell, and I will write a sales pitch for you",
      "I want you to act as a top salesperson. I will tell you the product to be sold, and you will highlight its strengths and what it brings the customer, write a persuasive sales pitch and prepare answers to customers' common doubts. The product to be sold is:"},
     {"銷售員", "請輸入你要推銷的商品，我會為你寫一段推銷話術",
      "我希望你充當一名金牌銷售員。我會告訴你要推銷的商品，你需要突出它的優點和能給顧客帶來的好處，寫一段有說服力的推銷話術，並準備好應對顧客常見疑慮的回答。要推銷的商品是："}},
    {"boxPlan",
     {"广告策划", "请输入产品和目标人群，我会为你策划一场广告活动",
      "我希望你充当一名广告策划人。你将创建一个活动来推广我选择的产品或服务，选择目标受众，制定关键信息和口号，选择宣传的媒体渠道，并决定为达成目标所需的其他活动。我的产品和目标人群是："},
     {"advertisement plan",
      "Please enter the product and the target audience, and I will plan an advertising campaign for you",
      "I want you to act as an advertiser. You will create a campaign to promote a product or service of my choice, choose a target audience, develop key messages and slogans, select the media channels for promotion and decide on any other activities needed to reach the goals. My product and target audience are:"},
     {"廣告企劃", "請輸入產品和目標族群，我會為你策劃一場廣告活動",
      "我希望你充當一名廣告企劃人。你將建立一個活動來推廣我選擇的產品或服務，選擇目標受眾，制定關鍵訊息和口號，選擇宣傳的媒體管道，並決定為達成目標所需的其他活動。我的產品和目標族群是："}},
    // The angle of the review stands in ASCII single quotes.
    {"boxNews",
     {"新闻评论", "请输入一条新闻，我会为你写一篇新闻评论",
      "我希望你充当一名新闻评论员。我会给你一条新闻，你需要从'客观理性'的角度写一篇评论，先简述新闻事实，再分析事件背后的原因和影响，最后提出你的观点和建议。新闻是："},
     {"news comment", "Please enter a piece of news, and I will write a news commentary for you",
      "I want you to act as a news commentator. I will give you a piece of news, and you will write a commentary on it from an 'objective and rational' angle: first briefly state the facts, then analyze the causes and effects behind the event, and finally give your views and suggestions. The news is:"},
     {"新聞評論", "請輸入一則新聞，我會為你寫一篇新聞評論",
      "我希望你充當一名新聞評論員。我會給你一則新聞，你需要從'客觀理性'的角度寫一篇評論，先簡述新聞事實，再分析事件背後的原因和影響，最後提出你的觀點和建議。新聞是："}},
    {"boxJournal",
     {"期刊审稿", "请输入论文的标题和摘要，我会以审稿人的身份为你评审",
      "我希望你充当一名期刊审稿人。我会给你一篇论文的标题、摘要或正文，你需要从创新性、研究方法、论证过程和写作规范等方面进行评审，指出论文的优点和不足，并给出修改意见。论文内容是："},
     {"Journal review", "Please enter the title and abstract of a paper, and I will review it for you as a reviewer",
      "I want you to act as a journal reviewer. I will give you the title, abstract or full text of a paper, and you will review it for originality, research method, reasoning and writing, point out its strengths and weaknesses and give suggestions for revision. The paper is:"},
     {"期刊審稿", "請輸入論文的標題和摘要，我會以審稿人的身分為你評審",
      "我希望你充當一名期刊審稿人。我會給你一篇論文的標題、摘要或正文，你需要從創新性、研究方法、論證過程和寫作規範等方面進行評審，指出論文的優點和不足，並給出修改意見。論文內容是："}},
    {"boxReviewMovie",
     {"电影影评", "请输入电影名称，我会为你写一篇影评",
      "我希望你充当一名影评人。我会告诉你一部电影的名称，你需要写一篇有深度的影评，评价它的剧情、表演、导演手法、摄影、配乐和主题表达，不要剧透关键情节。电影名称是："},
     {"movie review", "Please enter the name of a movie, and I will write a review for you",
      "I want you to act as a movie critic. I will tell you the name of a movie, and you will write an in-depth review of its plot, acting, directing, cinematography, music and themes, without spoiling the key twists. The name of the movie is:"},
     {"電影影評", "請輸入電影名稱，我會為你寫一篇影評",
      "我希望你充當一名影評人。我會告訴你一部電影的名稱，你需要寫一篇有深度的影評，評價它的劇情、表演、導演手法、攝影、配樂和主題表達，不要爆雷關鍵情節。電影名稱是："}},
    {"boxTechnology",
     {"科技评测", "请输入一款科技产品，我会为你写一篇评测",
      "我希望你充当一名科技评测博主。我会告诉你一款科技产品，你需要从外观设计、性能、使用体验、续航和性价比等方面进行深入评测，说明它的优缺点，并给出是否值得购买的建议。科技产品是："},
     {"technology review", "Please enter a technology product, and I will write a review for you",
      "I want you to act as a technology reviewer. I will tell you about a technology product, and you will review it in depth for design, performance, user experience, battery life and value for money, explain its pros and cons and advise whether it is worth buying. The technology product is:"},
     {"科技評測", "請輸入一款科技產品，我會為你寫一篇評測",
      "我希望你充當一名科技評測部落客。我會告訴你一款科技產品，你需要從外觀設計、效能、使用體驗、續航和性價比等方面進行深入評測，說明它的優缺點，並給出是否值得購買的建議。科技產品是："}},
};

// One group of the catalog: its name in each language, which becomes the map's type field, and the
// keys of its entries in display order. A key may sit in several categories; boxAdvice, for
// example, is in both kPopular and kWriting. Each appearance yields its own map, so the same entry
// can show up in more than one group.
struct Category {
    // Simplified Chinese group name, used when buildCatalog runs with Language::Hans.
    const char* hans;
    // English group name. Any language other than Hans or Hant gets this one.
    const char* en;
    // Traditional Chinese group name, used with Language::Hant.
    const char* hant;
    // Non-owning view of one of the constexpr key arrays below. Those arrays have static storage,
    // so the span stays valid for the whole run. The span's length decides how many maps the group
    // gets.
    std::span<const std::string_view> keys;
};

// Nine keys, each of which is also listed in a topical group: the writing aid, marketing,
// academic, quality of life and humanistic groups. The popular group therefore repeats entries;
// none of its entries appears only here.
constexpr std::string_view kPopular[] = {"boxAdvice",     "boxMaterial",  "boxBookSummary",
                                         "boxPPT",        "boxShortVideo", "boxMarketing",
                                         "boxHistorian",  "boxFitness",   "boxRelationship"};
// The order here is the writing group's display order, which is independent of the order of
// kEntries. boxSummary comes first in this group although it sits tenth in the entry table.
constexpr std::string_view kWriting[] = {"boxSummary",      "boxAdvice",     "boxGenerator",
                                         "boxMaterial",     "boxContinuation", "boxConversion",
                                         "boxReading",      "boxBookSummary", "boxPPT"};
// Seven keys. boxMarketing is last here but sixth in kPopular, because each array sets its own
// order.
constexpr std::string_view kMarketing[] = {"boxMovie",  "boxShortVideo", "boxWeibo", "boxFriends",
                                           "boxDouyin", "boxZhihu",      "boxMarketing"};
// A one-element array still converts to a span, giving a group that holds a single map.
constexpr std::string_view kEncyclopedia[] = {"boxChef"};
// Shares boxFitness with kPopular. Its other three keys appear only here.
constexpr std::string_view kLife[] = {"boxNanny", "boxFitness", "boxYogi", "boxClothing"};
// Shares boxRelationship with kPopular.
constexpr std::string_view kHumanistic[] = {"boxEmpathy", "boxRelationship", "boxEncouragement"};
// Five story and script roles, none of which is listed in any other group.
constexpr std::string_view kStory[] = {"boxNovelist", "boxKeywords", "boxReporter", "boxScreenwriter",
                                       "boxShow"};
// Shares boxHistorian with kPopular; boxMath and boxTeaching appear only here.
constexpr std::string_view kAcademic[] = {"boxHistorian", "boxMath", "boxTeaching"};
// Eight programming roles. boxIT is not among them; it sits in kJobs.
constexpr std::string_view kIT[] = {"boxCommIT", "boxQuestions", "boxInterpreter",   "boxFull",
                                    "boxFront",  "boxWeChatApplets", "boxDatabase", "boxArchitect"};
// Index 9 of kCategories. In the Traditional Chinese catalog this group moves to the last
// position.
constexpr std::string_view kJobs[] = {"boxCEO", "boxIT", "boxPersonnel", "boxSeller", "boxPlan"};
// Index 10 of kCategories. In the Traditional Chinese catalog this group is moved in front of the
// corporate jobs group.
constexpr std::string_view kReview[] = {"boxNews", "boxJournal", "boxReviewMovie", "boxTechnology"};

// The order here is the order of the returned lists, except for the Traditional Chinese swap. That
// swap hard-codes indices 9 and 10 of this array, so inserting or removing a category before them
// changes which groups trade places. Because the size 11 is written out, a twelfth initializer
// fails to compile until the size is raised. Each list therefore holds these eleven groups.
const std::array<Category, 11> kCategories = {{
    {"热门", "popular", "熱門", kPopular},
    {"写作辅助", "writing aid", "寫作輔助", kWriting},
    {"营销", "marketing", "行銷", kMarketing},
    {"自助百科", "Encyclopedia", "自助百科", kEncyclopedia},
    {"生活质量", "Quality of Life", "生活質量", kLife},
    {"人文关怀", "humanistic concern", "人文關懷", kHumanistic},
    {"文章/故事", "Article/Story", "文章/故事", kStory},
    {"学术/老师", "academic/teacher", "學術/老師", kAcademic},
    {"IT/编程", "IT", "IT/程式設計", kIT},
    {"企业职位", "corporate jobs", "企業職位", kJobs},
    {"点评/评鉴", "Review/Evaluation", "點評/評鑒", kReview},
}};

// Selects which Texts and which category name are used. toolBoxCatalogForLanguage maps the tags
// "zh-Hans" and "zh-Hant" onto Hans and Hant, and everything else onto En.
enum class Language { Hans, En, Hant };

// Returns a reference into the static entry, so the strings stay where they are until entryRecord
// decodes them.
const Texts& textsOf(const Entry& entry, Language language)
{
    // Hans and Hant return from inside the switch, while En breaks out to the final return. With
    // no default label, compilers that check switch coverage warn here if a language is added to
    // the enum without a case.
    switch (language) {
    case Language::Hans: return entry.hans;
    case Language::Hant: return entry.hant;
    case Language::En: break;
    }
    // Reached by Language::En, and also by any value outside the three enumerators, which
    // therefore gets English rather than undefined behaviour.
    return entry.en;
}

// Builds one entry's map for one language. Example: key boxPPT with Language::En yields title "PPT
// outline generator", tips "Please enter the outline of the PPT to be written", des "Please help
// me write a PPT outline, the topic is:" and plistName "boxPPT".
QVariantMap entryRecord(std::string_view key, Language language)
{
    // Linear scan of the whole entry table for every key. buildCatalog calls this once per key of
    // each group, and each catalog is built only once, so the cost is paid on first access alone.
    for (const Entry& entry : kEntries) {
        // Exact, case-sensitive comparison of the two string views; for instance "boxCommIT" does
        // not match "boxCommit". The first equal key wins.
        if (entry.key != key)
            continue;
        // Picks one language's texts, so title, tips and des in a map always come from the same
        // language, while plistName is the same for all three languages.
        const Texts& texts = textsOf(entry, language);
        // The three texts are null-terminated literals. The key, however, is converted with its
        // explicit length, because a string_view need not end in a null, and the cast turns its
        // size_t length into qsizetype.
        return {{QStringLiteral("title"), QString::fromUtf8(texts.title)},
                {QStringLiteral("tips"), QString::fromUtf8(texts.tips)},
                {QStringLiteral("des"), QString::fromUtf8(texts.des)},
                {QStringLiteral("plistName"), QString::fromUtf8(key.data(), qsizetype(key.size()))}};
    }
    // The empty map still takes its place in the group's list, so the group keeps one element per
    // key and the positions of the other entries do not shift.
    return {}; // a category names a key without texts: the catalog test reports the empty fields
}

// Produces one map per category, each with type holding the category name and category holding the
// list of entry maps. Example for Language::En: element 0 has type "popular" and nine maps, the
// first of which is for boxAdvice with title "writing advice"; element 3 has type "Encyclopedia"
// and a single map, for boxChef.
QVariantList buildCatalog(Language language)
{
    // Filled in kCategories order with one element per category, so every language's list has
    // eleven elements before the optional swap.
    QVariantList catalog;
    for (const Category& category : kCategories) {
        // Created fresh for each category, so each group's list holds only the maps for its own
        // keys.
        QVariantList entries;
        // Appended in key order, so the order within a group is the order of its key array, not
        // the order of kEntries.
        for (std::string_view key : category.keys)
            entries.append(entryRecord(key, language));
        // The same three-way choice textsOf makes, applied here to the group name. Any language
        // other than Hans or Hant gets the English name.
        const char* type = language == Language::Hans   ? category.hans
                           : language == Language::Hant ? category.hant
                                                        : category.en;
        // The entry list is stored as a QVariant holding a QVariantList, so a reader of the
        // category field gets a nested list of maps with the four string fields each.
        catalog.append(QVariantMap{{QStringLiteral("type"), QString::fromUtf8(type)},
                                   {QStringLiteral("category"), entries}});
    }
    // The Traditional Chinese catalog lists the review category before the corporate jobs.
    if (language == Language::Hant)
        catalog.swapItemsAt(9, 10);
    // Returned by value. Each caller keeps the result in a function-local static, so this runs at
    // most once per language.
    return catalog;
}

} // namespace

// Simplified Chinese catalog. The list is built on the first call, and the same object is returned
// on later calls, so callers may hold the reference for the rest of the program.
const QVariantList& toolBoxCatalogHans()
{
    // C++ runs this initializer once, and concurrent first calls wait for it to finish, so two
    // threads never build two copies.
    static const QVariantList catalog = buildCatalog(Language::Hans);
    return catalog;
}

// English catalog, built once like the Simplified one. It is also what toolBoxCatalogForLanguage
// returns for any tag it does not recognise.
const QVariantList& toolBoxCatalogEn()
{
    // Same one-time initialisation, with English texts and English group names.
    static const QVariantList catalog = buildCatalog(Language::En);
    return catalog;
}

// Traditional Chinese catalog. It is the only one of the three whose last two groups trade places
// in buildCatalog, so index 9 here is the review group and index 10 the corporate jobs group.
const QVariantList& toolBoxCatalogHant()
{
    // Same one-time initialisation; the swap happens inside buildCatalog, before the list is
    // stored.
    static const QVariantList catalog = buildCatalog(Language::Hant);
    return catalog;
}

// Maps a language tag to one of the three catalogs by exact string comparison. For example,
// "zh-Hans" gives the Simplified list and "zh-Hant" the Traditional one, while "en", "zh-CN",
// "ZH-HANS" or an empty string all fall through to English.
const QVariantList& toolBoxCatalogForLanguage(const QString& language)
{
    // Comparing against QLatin1String avoids building a QString for the literal on each call.
    if (language == QLatin1String("zh-Hans"))
        return toolBoxCatalogHans();
    // Checked only after "zh-Hans" fails. The two tags cannot both match, so the order of these
    // tests does not change the result.
    if (language == QLatin1String("zh-Hant"))
        return toolBoxCatalogHant();
    // The English catalog is the fallback for every tag not matched above, so this function always
    // returns one of the three stored lists.
    return toolBoxCatalogEn();
}
